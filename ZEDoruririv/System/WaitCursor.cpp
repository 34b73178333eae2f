#include "System/WaitCursor.h"

#include <atomic>

namespace NX {

namespace {
std::atomic<IWaitCursorHost*> gHost{nullptr};
constexpr int kStatusImmediate = 1;
constexpr int kStatusPosted = 0;
} // namespace

void SetWaitCursorHost(IWaitCursorHost* host) { gHost = host; }

LWaitCursor::LWaitCursor(const String& message) : mHost(gHost.load())
{
    if (!mHost)
        return;
    mRootWindow = mHost->GetTopmostShownRootWindow();
    if (!mRootWindow)
        mRootWindow = mHost->GetFirstRootWindow();
    if (mRootWindow)
        mPreviousCursor = mRootWindow->SetCursor(mHost->LoadCursor("UI_CURSOR_WAIT"));
    mHost->SetStatusText(message, kStatusImmediate);
    mHost->RunIdleStep(true);
}

LWaitCursor::~LWaitCursor()
{
    if (!mHost)
        return;
    if (mRootWindow)
        mRootWindow->SetCursor(mPreviousCursor ? mPreviousCursor : mHost->LoadCursor("UI_CURSOR_ARROW"));
    mHost->RestoreStatusText(kStatusPosted);
    mRootWindow = nullptr;
}

} // namespace NX
