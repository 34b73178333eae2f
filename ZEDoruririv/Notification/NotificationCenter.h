#pragma once
// Asynchronous delivery: any thread posts to a centre; the message thread's
// idle pump (ProcessAll) later sends the queued notifications in posting
// order through the centre's own distributor. The shared queue mutex guards
// every ring and is never held while receivers run.

#include "Notification/NotificationDistributor.h"
#include "Utilities/Storage/RCPtrQueue.h"

namespace NX {

class LNotificationQueue : public virtual LRefCountedObject {
public:
    class LPostingReceiver : public LNotificationReceiver {
    public:
        explicit LPostingReceiver(LNotificationQueue* owner) : mOwner(owner) {}
        NotificationHandlerResultCode ProcessNotification(
            const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification) override;
        int UnregisterFromDistributor(const RCPtr<LNotificationDistributor>&, const char*) override { return NX_E_FAIL; }
        RCPtr<LNotificationQueue> mOwner;
    };

    LNotificationQueue();
    ~LNotificationQueue() override;

    NXRESULT PostNotification(const RCPtr<LNotification>& notification);
    bool ProcessQueue(bool idle);
    bool ClearQueue();
    NXRESULT SetDistributor(const RCPtr<LNotificationDistributor>& target);
    void Shutdown();
    const RCPtr<LPostingReceiver>& GetPostingReceiver() const { return mPostingReceiver; }
    int GetQueuedCount() const { return mQueue.GetCount(); }

private:
    bool mProcessing = false;
    RCPtrQueue<LNotification> mQueue;
    RCPtr<LNotificationDistributor> mTarget;
    RCPtr<LPostingReceiver> mPostingReceiver;
    RCPtr<LNotification> mIdleNotification;
};

class LNotificationCenter : public LNotificationDistributor, public LNotificationQueue {
public:
    static RCPtr<LNotificationCenter> Create(const String& name);
    const String& GetName() const { return mName; }
    NXRESULT RemoveContainedReferences() override;

private:
    explicit LNotificationCenter(const String& name) : mName(name) {}
    String mName;
};

class LNotificationCenterManager : public virtual LRefCountedObject {
public:
    static RCPtr<LNotificationCenterManager>& GetInstance();
    static const RCPtr<LNotificationCenter>& GetDefaultCenter();

    const RCPtr<LNotificationCenter>& GetCenter(const String& name);
    const RCPtr<LNotificationCenter>& FindCenter(const String& name);
    bool ProcessAll(bool idle);

private:
    const RCPtr<LNotificationCenter>& FindLocked(const String& name);
    Mutex mMutex;
    RCPtrArray<LNotificationCenter, 1u, 0u> mCentres;
};

inline constexpr const char* kDefaultCenterName = "application";

} // namespace NX
