#pragma once
// LStatusBar, the "Framework.StatusBar" control: the status line of a page.
// Queued texts wait for the next pending-work pass of its root window; an
// immediate text drains them and shows at once. Its stored text is the
// line's own text, which the frame shows again after a busy indicator. The
// text goes to a child named "label" when the skin gives one, else to the
// bar itself. Message thread only.

#include "Application/FrameworkApp.h"
#include "ControlBase/Control.h"

#include <vector>

namespace NX {

class LStatusBar : public LControl, public IStatusBar {
public:
    LStatusBar(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

    NXRESULT PostStatusText(const String& text) override;
    NXRESULT ShowStatusText(const String& text) override;
    String GetStoredText() const override { return mStoredText; }
    void SetStoredText(const String& text) { mStoredText = text; }
    // Shows the queued texts, the last one staying; true when there were any.
    bool ProcessQueue();
    const String& GetShownText() const { return mShownText; }

    NXRESULT OnCreate() override;

private:
    void Show(const String& text);

    std::vector<String> mQueue;
    String mStoredText;
    String mShownText;
};

} // namespace NX
