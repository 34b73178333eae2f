#pragma once
// The synchronous half of the notification system: distributors keep one
// client pool per notification id and deliver on the sender's thread, last
// registered first. No lock is held while a receiver runs, so receivers may
// register, unregister and send from inside ProcessNotification. Lock order:
// distributor mutex, then pool mutex.

#include "Notification/Notification.h"
#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/RCPtrArray.h"
#include "Utilities/Storage/StringT.h"

namespace NX {

using NotificationHandlerResultCode = int32_t;

class LNotificationDistributor;
class LNotificationCenter;

inline constexpr int kNotifyLatestOnly = 1;

class LNotificationReceiver : public virtual LRefCountedObject {
public:
    virtual NotificationHandlerResultCode ProcessNotification(
        const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification) = 0;
    virtual int UnregisterFromDistributor(const RCPtr<LNotificationDistributor>& distributor, const char* id) = 0;
};

class LNotificationClient : public LNotificationReceiver {
public:
    ~LNotificationClient() override = default;

    NotificationHandlerResultCode ProcessNotification(
        const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification) override;
    int UnregisterFromDistributor(const RCPtr<LNotificationDistributor>& distributor, const char* id) override;
    NXRESULT RemoveContainedReferences() override;

    const char* RegisterForNotification(const RCPtr<LNotificationDistributor>& distributor, const char* name, int flags);
    int UnregisterForNotification(const RCPtr<LNotificationDistributor>& distributor, const char* name);
    int UnregisterAll();

    // Centre conveniences; they use no state of the client.
    static NXRESULT PostNotification(const RCPtr<LNotification>& notification, const RCPtr<LNotificationCenter>& centre);
    static NXRESULT PostNotification(const char* name, const RCPtr<LRefCountedObject>& parameter, const RCPtr<LNotificationCenter>& centre);
    static NXRESULT PostNotification(const RCPtr<LNotification>& notification, const String& centreName);
    static NXRESULT PostNotification(const char* name, const RCPtr<LRefCountedObject>& parameter, const String& centreName);
    const char* RegisterForNotification(const String& centreName, const char* name, int flags);
    int UnregisterForNotification(const String& centreName, const char* name);

    int GetRegistrationCount() const { return mRegistrationCount; }

private:
    int mRegistrationCount = 0;
    Array<LNotificationDistributor*> mDistributors;
};

class LNotificationDistributor : public virtual LRefCountedObject {
public:
    class LNotificationRegisteredClientInfo : public LRefCountedObject {
    public:
        RCPtr<LNotificationClient> client;
        RCPtr<LNotification> pending;
        int flags = 0;
    };

    class LNotificationClientPool : public LRefCountedObject {
    public:
        explicit LNotificationClientPool(const char* id) : mId(id) {}
        int Deliver(LNotificationDistributor* distributor, const RCPtr<LNotification>& notification);
        int DeliverAt(LNotificationDistributor* distributor, int index, const RCPtr<LNotification>& notification);
        NXRESULT AddClient(const RCPtr<LNotificationClient>& client, int flags);
        int RemoveClient(const LNotificationClient* client);
        int IndexOfClient(const LNotificationClient* client);
        // Marks the notification pending in every latest-only registration.
        void MarkPending(const RCPtr<LNotification>& notification);
        const char* GetID() const { return mId; }
        int GetFlagUnion() const { return mFlagUnion; }
        uint32_t GetRegistrationCount();

    private:
        friend class LNotificationDistributor;
        int mFlagUnion = 0;
        const char* mId;
        RCPtrArray<LNotificationRegisteredClientInfo, 1u, 0u> mRegistrations;
        int mCursor = 0;
        Mutex mMutex;
    };

    ~LNotificationDistributor() override;

    int SendNotification(const RCPtr<LNotification>& notification);
    int AddClient(const RCPtr<LNotificationClient>& client, const char* name, int flags);
    int RemoveClient(const RCPtr<LNotificationClient>& client, const char* name);
    int RemoveClientFromAll(const RCPtr<LNotificationClient>& client);
    int GetClientFlags(const RCPtr<LNotificationClient>& client, const char* name, int& flags);
    bool HasClient(const LNotificationClient* client);
    RCPtr<LNotificationClientPool> FindClientPool(const char* id);
    int RemoveAllClients();
    // A distributor that only its subscribers keep alive lets them go.
    NXRESULT RemoveContainedReferences() override;

    int GetRegistrationCount() const { return mRegistrationCount; }

private:
    Mutex mMutex;
    RCPtrArray<LNotificationClientPool, 1u, 0u> mPools;
    int mRegistrationCount = 0;
};

} // namespace NX
