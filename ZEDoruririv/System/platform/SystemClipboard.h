#pragma once
// The platform's text clipboard. On the unit the UI toolkit keeps it as a
// text inside the process, so this layer is the same everywhere: a text
// guarded by a mutex. Any thread.

#include <string>

namespace NX::platform {

void SetSystemClipboardText(const std::string& text);
std::string GetSystemClipboardText();

} // namespace NX::platform
