#include "Notification/NotificationCenter.h"
#include "Notification/NotificationDistributor.h"

namespace NX {

namespace {

Mutex& ActiveListMutex()
{
    static auto* mutex = new Mutex();
    return *mutex;
}

RCPtrArray<LNotificationDistributor, 1u, 0u>& ActiveDistributors()
{
    static auto* list = new RCPtrArray<LNotificationDistributor, 1u, 0u>();
    return *list;
}

int IndexInActiveList(const LNotificationDistributor* distributor)
{
    auto& list = ActiveDistributors();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->Get() == distributor)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ------------------------------------------------------------------ client

NotificationHandlerResultCode LNotificationClient::ProcessNotification(
    const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
{
    return 0;
}

int LNotificationClient::UnregisterFromDistributor(const RCPtr<LNotificationDistributor>& distributor, const char* id)
{
    return UnregisterForNotification(distributor, id);
}

NXRESULT LNotificationClient::RemoveContainedReferences()
{
    UnregisterAll();
    return LRefCountedObject::RemoveContainedReferences();
}

const char* LNotificationClient::RegisterForNotification(
    const RCPtr<LNotificationDistributor>& distributor, const char* name, int flags)
{
    if (!distributor) {
        NX_JASSERTFALSE;
        return nullptr;
    }
    const char* id = LNotification::GetNotificationID(name);
    if (!id) {
        NX_JASSERTFALSE;
        return nullptr;
    }
    const int result = distributor->AddClient(RCPtr<LNotificationClient>(this), id, flags);
    if (result < 0) {
        NX_JASSERTFALSE;
        return id;
    }
    if (result == 0) {
        AddContainedReferences(1);
        ++mRegistrationCount;
    }
    bool listed = false;
    for (uint32_t i = 0; i < mDistributors.GetCount(); ++i)
        listed = listed || *mDistributors.GetAt(i) == distributor.Get();
    if (!listed)
        mDistributors.Add(distributor.Get());
    return id;
}

int LNotificationClient::UnregisterForNotification(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mRegistrationCount == 0)
        return 1;
    if (!distributor || !name) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    RCPtr<LNotificationClient> self(this);
    const int result = distributor->RemoveClient(self, name);
    if (result == 0) {
        AddContainedReferences(-1);
        --mRegistrationCount;
        if (!distributor->HasClient(this)) {
            for (uint32_t i = 0; i < mDistributors.GetCount(); ++i) {
                if (*mDistributors.GetAt(i) == distributor.Get()) {
                    mDistributors.RemoveRange(i, 1);
                    break;
                }
            }
        }
    }
    return result;
}

int LNotificationClient::UnregisterAll()
{
    const int count = mRegistrationCount;
    if (count <= 0)
        return 0;
    RCPtr<LNotificationClient> self(this);
    AddContainedReferences(-count);
    int removed = 0;
    while (mDistributors.GetCount() != 0) {
        RCPtr<LNotificationDistributor> distributor(*mDistributors.GetAt(mDistributors.GetCount() - 1));
        removed += distributor->RemoveClientFromAll(self);
        mDistributors.RemoveRange(mDistributors.GetCount() - 1, 1);
    }
    if (removed != count)
        NX_JASSERTFALSE;
    mRegistrationCount = 0;
    return removed;
}

// -------------------------------------------------------------------- pool

uint32_t LNotificationDistributor::LNotificationClientPool::GetRegistrationCount()
{
    MutexLock lock(mMutex);
    return mRegistrations.GetCount();
}

int LNotificationDistributor::LNotificationClientPool::Deliver(
    LNotificationDistributor* distributor, const RCPtr<LNotification>& notification)
{
    int n;
    {
        MutexLock lock(mMutex);
        n = static_cast<int>(mRegistrations.GetCount());
    }
    if (n == 0)
        return 1;
    for (int i = n - 1; i >= 0;)
        i = DeliverAt(distributor, i, notification) - 1;
    return 0;
}

int LNotificationDistributor::LNotificationClientPool::DeliverAt(
    LNotificationDistributor* distributor, int index, const RCPtr<LNotification>& notification)
{
    RCPtr<LNotificationRegisteredClientInfo> registration;
    {
        MutexLock lock(mMutex);
        if (index >= static_cast<int>(mRegistrations.GetCount()))
            return static_cast<int>(mRegistrations.GetCount());
        registration = *mRegistrations.GetAt(static_cast<uint32_t>(index));
    }
    RCPtr<LNotificationClient> client = registration->client;
    bool deliver = (registration->flags & kNotifyLatestOnly) == 0;
    if (!deliver) {
        MutexLock lock(mMutex);
        if (registration->pending.Get() == notification.Get()) {
            registration->pending = nullptr;
            deliver = true;
        }
    }
    if (!deliver || !client)
        return index;
    {
        MutexLock lock(mMutex);
        mCursor = index;
    }
    client->ProcessNotification(RCPtr<LNotificationDistributor>(distributor), ConstRCPtr<LNotification>(notification));
    MutexLock lock(mMutex);
    return mCursor;
}

NXRESULT LNotificationDistributor::LNotificationClientPool::AddClient(const RCPtr<LNotificationClient>& client, int flags)
{
    if (!client) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    MutexLock lock(mMutex);
    for (uint32_t i = mRegistrations.GetCount(); i > 0; --i) {
        LNotificationRegisteredClientInfo* info = mRegistrations.GetAt(i - 1)->Get();
        if (info->client.Get() == client.Get()) {
            if (info->flags != flags) {
                info->flags = flags;
                mFlagUnion = 0;
                for (uint32_t k = 0; k < mRegistrations.GetCount(); ++k)
                    mFlagUnion |= mRegistrations.GetAt(k)->Get()->flags;
            }
            return NX_OK;
        }
    }
    RCPtr<LNotificationRegisteredClientInfo> info(new LNotificationRegisteredClientInfo());
    info->client = client;
    info->flags = flags;
    mRegistrations.Add(info);
    mFlagUnion |= flags;
    return NX_OK;
}

int LNotificationDistributor::LNotificationClientPool::RemoveClient(const LNotificationClient* client)
{
    RCPtr<LNotificationRegisteredClientInfo> removed; // released after the mutex
    MutexLock lock(mMutex);
    for (uint32_t j = mRegistrations.GetCount(); j > 0; --j) {
        if (mRegistrations.GetAt(j - 1)->Get()->client.Get() == client) {
            mRegistrations.RemoveAt(j - 1, removed);
            if (static_cast<int>(j - 1) < mCursor)
                --mCursor;
            return 0;
        }
    }
    return 1;
}

int LNotificationDistributor::LNotificationClientPool::IndexOfClient(const LNotificationClient* client)
{
    MutexLock lock(mMutex);
    for (uint32_t j = mRegistrations.GetCount(); j > 0; --j)
        if (mRegistrations.GetAt(j - 1)->Get()->client.Get() == client)
            return static_cast<int>(j - 1);
    return -1;
}

void LNotificationDistributor::LNotificationClientPool::MarkPending(const RCPtr<LNotification>& notification)
{
    MutexLock lock(mMutex);
    for (uint32_t j = mRegistrations.GetCount(); j > 0; --j) {
        LNotificationRegisteredClientInfo* info = mRegistrations.GetAt(j - 1)->Get();
        if (info->flags & kNotifyLatestOnly)
            info->pending = notification;
    }
}

// ------------------------------------------------------------- distributor

LNotificationDistributor::~LNotificationDistributor() { mPools.RemoveAll(); }

RCPtr<LNotificationDistributor::LNotificationClientPool> LNotificationDistributor::FindClientPool(const char* id)
{
    MutexLock lock(mMutex);
    for (uint32_t i = mPools.GetCount(); i > 0; --i)
        if (mPools.GetAt(i - 1)->Get()->mId == id)
            return *mPools.GetAt(i - 1);
    return RCPtr<LNotificationClientPool>();
}

int LNotificationDistributor::SendNotification(const RCPtr<LNotification>& notification)
{
    if (!notification)
        return NX_E_INVALIDARG;
    RCPtr<LNotificationClientPool> pool = FindClientPool(notification->GetID());
    if (!pool)
        return 1;
    return pool->Deliver(this, notification);
}

int LNotificationDistributor::AddClient(const RCPtr<LNotificationClient>& client, const char* name, int flags)
{
    if (!client) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    const char* id = LNotification::GetNotificationID(name);
    if (!id)
        return 1;
    MutexLock lock(mMutex);
    RCPtr<LNotificationClientPool> pool;
    for (uint32_t i = mPools.GetCount(); i > 0 && !pool; --i)
        if (mPools.GetAt(i - 1)->Get()->mId == id)
            pool = *mPools.GetAt(i - 1);
    int result = 1;
    if (!pool || pool->IndexOfClient(client.Get()) < 0) {
        AddRef();
        AddContainedReferences(1);
        if (++mRegistrationCount == 1) {
            MutexLock listLock(ActiveListMutex());
            if (IndexInActiveList(this) >= 0) {
                NX_JASSERTFALSE;
            } else {
                ActiveDistributors().Add(RCPtr<LNotificationDistributor>(this));
                AddContainedReferences(1);
            }
        }
        result = 0;
    }
    if (!pool) {
        pool = new LNotificationClientPool(id);
        mPools.Add(pool);
    }
    pool->AddClient(client, flags);
    return result;
}

int LNotificationDistributor::RemoveClient(const RCPtr<LNotificationClient>& client, const char* name)
{
    if (!client) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    const char* id = LNotification::GetNotificationID(name);
    if (!id)
        return NX_E_INVALIDARG;
    MutexLock lock(mMutex);
    RCPtr<LNotificationClientPool> pool;
    for (uint32_t i = mPools.GetCount(); i > 0 && !pool; --i)
        if (mPools.GetAt(i - 1)->Get()->mId == id)
            pool = *mPools.GetAt(i - 1);
    if (!pool || pool->RemoveClient(client.Get()) != 0)
        return 1;
    if (--mRegistrationCount == 0) {
        RCPtr<LNotificationDistributor> removed;
        {
            MutexLock listLock(ActiveListMutex());
            const int at = IndexInActiveList(this);
            if (at < 0) {
                NX_JASSERTFALSE;
            } else {
                AddContainedReferences(-1);
                ActiveDistributors().RemoveAt(static_cast<uint32_t>(at), removed);
            }
        }
    }
    AddContainedReferences(-1);
    Release();
    return 0;
}

int LNotificationDistributor::RemoveClientFromAll(const RCPtr<LNotificationClient>& client)
{
    if (!client) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    RCPtr<LNotificationDistributor> self(this);
    MutexLock lock(mMutex);
    int removed = 0;
    for (uint32_t i = mPools.GetCount(); i > 0; --i) {
        const char* id = mPools.GetAt(i - 1)->Get()->mId;
        if (!id) {
            NX_JASSERTFALSE;
            continue;
        }
        if (RemoveClient(client, id) == 0)
            ++removed;
    }
    return removed;
}

int LNotificationDistributor::GetClientFlags(const RCPtr<LNotificationClient>& client, const char* name, int& flags)
{
    const char* id = LNotification::GetNotificationID(name);
    if (!id)
        return NX_E_FAIL;
    RCPtr<LNotificationClientPool> pool = FindClientPool(id);
    if (!pool)
        return NX_E_FAIL;
    MutexLock lock(pool->mMutex);
    for (uint32_t j = 0; j < pool->mRegistrations.GetCount(); ++j) {
        LNotificationRegisteredClientInfo* info = pool->mRegistrations.GetAt(j)->Get();
        if (info->client.Get() == client.Get()) {
            flags = info->flags;
            return NX_OK;
        }
    }
    return NX_E_FAIL;
}

bool LNotificationDistributor::HasClient(const LNotificationClient* client)
{
    MutexLock lock(mMutex);
    for (uint32_t i = 0; i < mPools.GetCount(); ++i)
        if (mPools.GetAt(i)->Get()->IndexOfClient(client) != -1)
            return true;
    return false;
}

int LNotificationDistributor::RemoveAllClients()
{
    RCPtr<LNotificationDistributor> self(this);
    MutexLock lock(mMutex);
    for (uint32_t i = mPools.GetCount(); i > 0; --i) {
        RCPtr<LNotificationClientPool> pool = *mPools.GetAt(i - 1);
        for (uint32_t j = pool->GetRegistrationCount(); j > 0; --j) {
            RCPtr<LNotificationClient> client;
            {
                MutexLock poolLock(pool->mMutex);
                if (j - 1 >= pool->mRegistrations.GetCount())
                    continue;
                client = pool->mRegistrations.GetAt(j - 1)->Get()->client;
            }
            if (client)
                client->UnregisterFromDistributor(self, pool->mId);
        }
    }
    return 0;
}

NXRESULT LNotificationDistributor::RemoveContainedReferences()
{
    RemoveAllClients();
    return LRefCountedObject::RemoveContainedReferences();
}

} // namespace NX
