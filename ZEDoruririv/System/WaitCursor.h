#pragma once
// Scope object that shows a long operation: while it lives the front root
// window shows the wait cursor and the status bar a message. Created on the
// stack on the message thread.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

namespace NX {

// What the wait cursor needs of a root window.
class IWaitCursorWindow : public virtual LRefCountedObject {
public:
    // Returns the cursor the window used before.
    virtual const void* SetCursor(const void* cursor) = 0;
};

// Seam to the application frame, which registers itself at start-up.
class IWaitCursorHost {
public:
    virtual RCPtr<IWaitCursorWindow> GetTopmostShownRootWindow() = 0;
    virtual RCPtr<IWaitCursorWindow> GetFirstRootWindow() = 0;
    virtual const void* LoadCursor(const char* name) = 0;
    virtual NXRESULT SetStatusText(const String& text, int immediate) = 0;
    virtual NXRESULT RestoreStatusText(int immediate) = 0;
    virtual void RunIdleStep(bool idle) = 0;

protected:
    ~IWaitCursorHost() = default;
};

void SetWaitCursorHost(IWaitCursorHost* host);

class LWaitCursor {
public:
    explicit LWaitCursor(const String& message);
    ~LWaitCursor();
    LWaitCursor(const LWaitCursor&) = delete;
    LWaitCursor& operator=(const LWaitCursor&) = delete;

private:
    const void* mPreviousCursor = nullptr;
    RCPtr<IWaitCursorWindow> mRootWindow;
    IWaitCursorHost* mHost;
};

} // namespace NX
