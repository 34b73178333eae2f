#pragma once
// The application's clipboard: answers the edit requests of the default
// notification centre ("NID_EDIT_CUT_REQ", ...) by having the focused
// control's edit target perform them, and holds the data last cut or copied.
// Owned by the application object; used on the message thread only.

#include "Notification/NotificationHandler.h"
#include "Utilities/Storage/Wrapper.h"

namespace NX {

enum EditOperation : int { kEditDelete = 0, kEditCut = 1, kEditCopy = 2, kEditPaste = 3 };

// What the clipboard needs of a control that edits text.
class IEditTarget {
public:
    virtual bool IsEditable() const = 0;
    virtual bool CanPerformEdit(int code) = 0;
    virtual int PerformEdit(int code) = 0;

protected:
    ~IEditTarget() = default;
};

// Seam to the application frame: the edit target of the focused control of
// the topmost shown root window, or null when there is none.
class IEditTargetFinder {
public:
    virtual IEditTarget* FindEditTarget() = 0;

protected:
    ~IEditTargetFinder() = default;
};

class LClipboard : public virtual LNotificationClient {
public:
    static RCPtr<LClipboard> Create(IEditTargetFinder* finder);

    NXRESULT Initialize();
    bool CanPerformEdit(int code);
    int PerformEdit(int code);
    NXRESULT SetData(const RCPtr<LTaggableObject>& data);
    RCPtr<LTaggableObject> GetData();

    NotificationHandlerResultCode OnEditCut(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnEditCopy(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnEditPaste(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnEditDelete(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&);

    NotificationHandlerResultCode ProcessNotification(
        const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification) override;
    int UnregisterFromDistributor(const RCPtr<LNotificationDistributor>& sender, const char* id) override;
    bool IsHandlingEnabled() const { return mHandlingEnabled; }

private:
    explicit LClipboard(IEditTargetFinder* finder) : mFinder(finder) {}
    IEditTarget* FindTarget() const;

    RCPtr<LNotificationHandler<LClipboard>> mHandlers;
    RCPtr<LTaggableObject> mData;
    bool mHandlingEnabled = false;
    IEditTargetFinder* mFinder;
};

} // namespace NX
