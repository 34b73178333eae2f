#pragma once
// Notifications: a named event (an interned "NID_*" id, compared by pointer)
// with an optional payload. Created and released on any thread; released
// notifications go back to a process-wide pool so the steady stream of
// notifications does not allocate. A notification is filled in before it is
// posted or sent and read-only afterwards.

#include "ObjectBase/Mutex.h"
#include "ObjectBase/RefCountedObject.h"

namespace NX {

class LNotificationQueue;

class LNotification : public virtual LRefCountedObject {
public:
    static const char* GetNotificationID(const char* name);
    static RCPtr<LNotification> Create(const char* name, const RCPtr<LRefCountedObject>& parameter = RCPtr<LRefCountedObject>());
    static void EnablePool(bool enable);
    static uint32_t GetPoolCount();

    NXRESULT SetName(const char* name);
    NXRESULT SetParameter(const RCPtr<LRefCountedObject>& parameter);
    const char* GetID() const { return mId; }
    const RCPtr<LRefCountedObject>& GetParameter() const { return mParameter; }
    bool IsQueued() const { return mQueued; }

    uint32_t Release() override;

private:
    friend class LNotificationQueue;
    LNotification(const char* id, const RCPtr<LRefCountedObject>& parameter) : mId(id), mParameter(parameter) {}
    void SetQueued(bool queued) { mQueued = queued; }

    const char* mId;
    RCPtr<LRefCountedObject> mParameter;
    bool mQueued = false;
    bool mRecycling = false;
};

} // namespace NX
