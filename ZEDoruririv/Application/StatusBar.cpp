#include "Application/StatusBar.h"

namespace NX {

NXRESULT LStatusBar::OnCreate()
{
    const NXRESULT result = LControl::OnCreate();
    mStoredText = GetText();
    mShownText = mStoredText;
    return result;
}

NXRESULT LStatusBar::PostStatusText(const String& text)
{
    mQueue.push_back(text);
    return NX_OK;
}

bool LStatusBar::ProcessQueue()
{
    if (mQueue.empty())
        return false;
    // Taken out first: showing a text may post the next one.
    std::vector<String> pending;
    pending.swap(mQueue);
    for (const String& text : pending)
        Show(text);
    return true;
}

NXRESULT LStatusBar::ShowStatusText(const String& text)
{
    ProcessQueue();
    Show(text);
    return NX_OK;
}

void LStatusBar::Show(const String& text)
{
    mShownText = text;
    if (const RCPtr<LControl>& label = FindChild(String("label")))
        label->SetText(text);
    else
        SetText(text);
}

} // namespace NX
