#include "System/platform/SystemClipboard.h"

#include <mutex>

namespace NX::platform {

namespace {
std::mutex& ClipboardMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::string& ClipboardText()
{
    static std::string text;
    return text;
}
} // namespace

void SetSystemClipboardText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(ClipboardMutex());
    ClipboardText() = text;
}

std::string GetSystemClipboardText()
{
    std::lock_guard<std::mutex> lock(ClipboardMutex());
    return ClipboardText();
}

} // namespace NX::platform
