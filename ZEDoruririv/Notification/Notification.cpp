#include "Notification/Notification.h"

#include "Utilities/Storage/RCPtrArray.h"
#include "Utilities/Storage/StringArray.h"

#include <atomic>
#include <cstring>

namespace NX {

namespace {

Mutex& NotificationMutex()
{
    static auto* mutex = new Mutex(); // outlives every static notification
    return *mutex;
}

StringArray& NameTable()
{
    static StringArray table;
    return table;
}

RCPtrArray<LNotification, 1u, 0u>& Pool()
{
    static auto* pool = new RCPtrArray<LNotification, 1u, 0u>();
    return *pool;
}

std::atomic<bool> gPoolEnabled{false};

} // namespace

const char* LNotification::GetNotificationID(const char* name)
{
    if (!name || !*name) {
        NX_JASSERTFALSE;
        return nullptr;
    }
    MutexLock lock(NotificationMutex());
    StringArray& table = NameTable();
    for (uint32_t i = table.GetCount(); i > 0; --i)
        if (table.GetAt(i - 1)->GetCStr() == name)
            return name;
    for (uint32_t i = 0; i < table.GetCount(); ++i)
        if (std::strcmp(table.GetAt(i)->GetCStr(), name) == 0)
            return table.GetAt(i)->GetCStr();
    table.Add(String(name));
    return table.GetAt(table.GetCount() - 1)->GetCStr();
}

RCPtr<LNotification> LNotification::Create(const char* name, const RCPtr<LRefCountedObject>& parameter)
{
    if (gPoolEnabled) {
        MutexLock lock(NotificationMutex());
        const char* id = GetNotificationID(name);
        if (!id)
            return RCPtr<LNotification>();
        if (Pool().GetCount() != 0) {
            RCPtr<LNotification> reused;
            Pool().RemoveLast(reused);
            reused->mId = id;
            reused->mParameter = parameter;
            return reused;
        }
        return RCPtr<LNotification>(new LNotification(id, parameter));
    }
    const char* id = GetNotificationID(name);
    if (!id)
        return RCPtr<LNotification>();
    return RCPtr<LNotification>(new LNotification(id, parameter));
}

void LNotification::EnablePool(bool enable)
{
    gPoolEnabled = enable;
    if (!enable) {
        RCPtrArray<LNotification, 1u, 0u> drained;
        {
            MutexLock lock(NotificationMutex());
            drained.Append(Pool());
            Pool().RemoveAll();
        }
        // The last references go outside the mutex, with the pool off.
    }
}

uint32_t LNotification::GetPoolCount()
{
    MutexLock lock(NotificationMutex());
    return Pool().GetCount();
}

NXRESULT LNotification::SetName(const char* name)
{
    if (mQueued)
        return NX_E_FAIL;
    const char* id = GetNotificationID(name);
    if (!id)
        return NX_E_INVALIDARG;
    mId = id;
    return NX_OK;
}

NXRESULT LNotification::SetParameter(const RCPtr<LRefCountedObject>& parameter)
{
    if (mQueued)
        return NX_E_FAIL;
    mParameter = parameter;
    return NX_OK;
}

uint32_t LNotification::Release()
{
    if (!mRecycling && GetRefCount() == 1) {
        mRecycling = true;
        mParameter = nullptr;
        mQueued = false;
        if (gPoolEnabled) {
            MutexLock lock(NotificationMutex());
            Pool().Add(RCPtr<LNotification>(this));
            // Cleared before the lock is let go: from then on another thread
            // may take this notification out of the pool and release it.
            mRecycling = false;
        } else {
            mRecycling = false;
        }
    }
    return LRefCountedObject::Release();
}

} // namespace NX
