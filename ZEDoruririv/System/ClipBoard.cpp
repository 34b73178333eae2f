#include "System/ClipBoard.h"

#include "Notification/NotificationCenter.h"
#include "System/platform/SystemClipboard.h"

namespace NX {

RCPtr<LClipboard> LClipboard::Create(IEditTargetFinder* finder)
{
    RCPtr<LClipboard> clipboard(new LClipboard(finder));
    if (!clipboard)
        NX_JASSERTFALSE;
    return clipboard;
}

NXRESULT LClipboard::Initialize()
{
    mHandlers = new LNotificationHandler<LClipboard>(this);
    const RCPtr<LNotificationDistributor> centre(LNotificationCenterManager::GetDefaultCenter());
    struct Binding {
        NotificationHandlerResultCode (LClipboard::*handler)(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&);
        const char* name;
    };
    const Binding bindings[] = {
        {&LClipboard::OnEditCut, "NID_EDIT_CUT_REQ"},
        {&LClipboard::OnEditCopy, "NID_EDIT_COPY_REQ"},
        {&LClipboard::OnEditPaste, "NID_EDIT_PASTE_REQ"},
        {&LClipboard::OnEditDelete, "NID_EDIT_DELETE_REQ"},
    };
    try {
        for (const Binding& binding : bindings)
            NX_THROW_IF_FAILED(mHandlers->AddHandler(binding.handler, centre, binding.name, 0));
    } catch (const ExceptionBase&) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    mHandlingEnabled = true;
    return NX_OK;
}

IEditTarget* LClipboard::FindTarget() const
{
    IEditTarget* target = mFinder ? mFinder->FindEditTarget() : nullptr;
    return (target && target->IsEditable()) ? target : nullptr;
}

bool LClipboard::CanPerformEdit(int code)
{
    IEditTarget* target = FindTarget();
    return target && target->CanPerformEdit(code);
}

int LClipboard::PerformEdit(int code)
{
    IEditTarget* target = FindTarget();
    if (!target || !target->CanPerformEdit(code))
        return 1;
    return target->PerformEdit(code);
}

NXRESULT LClipboard::SetData(const RCPtr<LTaggableObject>& data)
{
    mData = data;
    if (const auto* text = dynamic_cast<const LStringWrapper*>(data.Get()))
        platform::SetSystemClipboardText(static_cast<const String&>(*text).Narrow());
    return NX_OK;
}

RCPtr<LTaggableObject> LClipboard::GetData()
{
    const std::string text = platform::GetSystemClipboardText();
    mData = RCPtr<LTaggableObject>(new LStringWrapper(String(text.c_str())));
    return mData;
}

NotificationHandlerResultCode LClipboard::OnEditCut(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
{
    PerformEdit(kEditCut);
    return 1;
}
NotificationHandlerResultCode LClipboard::OnEditCopy(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
{
    PerformEdit(kEditCopy);
    return 1;
}
NotificationHandlerResultCode LClipboard::OnEditPaste(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
{
    PerformEdit(kEditPaste);
    return 1;
}
NotificationHandlerResultCode LClipboard::OnEditDelete(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
{
    PerformEdit(kEditDelete);
    return 1;
}

NotificationHandlerResultCode LClipboard::ProcessNotification(
    const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification)
{
    if (!mHandlers || !mHandlingEnabled)
        return 0;
    return mHandlers->HandleNotification(sender, notification);
}

int LClipboard::UnregisterFromDistributor(const RCPtr<LNotificationDistributor>& sender, const char* id)
{
    if (mHandlers)
        mHandlers->RemoveHandler(sender, id);
    return LNotificationClient::UnregisterForNotification(sender, id);
}

} // namespace NX
