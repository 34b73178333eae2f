#include "Notification/NotificationCenter.h"

namespace NX {

namespace {

Mutex& QueueMutex()
{
    static auto* mutex = new Mutex();
    return *mutex;
}

} // namespace

// ----------------------------------------------------------------- queue

LNotificationQueue::LNotificationQueue() : mQueue(&QueueMutex())
{
    mPostingReceiver = new LPostingReceiver(this);
    AddContainedReferences(1);
    mIdleNotification = LNotification::Create("NID_IDLE");
}

LNotificationQueue::~LNotificationQueue() { ClearQueue(); }

NotificationHandlerResultCode LNotificationQueue::LPostingReceiver::ProcessNotification(
    const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>& notification)
{
    if (!mOwner) {
        NX_JASSERTFALSE;
        return 0;
    }
    RCPtr<LNotification> copy = LNotification::Create(notification->GetID(), notification->GetParameter());
    mOwner->PostNotification(copy);
    return 0;
}

NXRESULT LNotificationQueue::PostNotification(const RCPtr<LNotification>& notification)
{
    if (!notification || notification->IsQueued()) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    RCPtr<LNotificationDistributor> target;
    {
        MutexLock lock(QueueMutex());
        target = mTarget;
    }
    if (!target)
        return NX_E_FAIL;
    RCPtr<LNotificationDistributor::LNotificationClientPool> pool = target->FindClientPool(notification->GetID());
    if (pool && (pool->GetFlagUnion() & kNotifyLatestOnly))
        pool->MarkPending(notification);
    notification->SetQueued(true);
    mQueue.Push(notification);
    return NX_OK;
}

bool LNotificationQueue::ProcessQueue(bool idle)
{
    RCPtr<LNotificationDistributor> target;
    {
        MutexLock lock(QueueMutex());
        target = mTarget;
    }
    if (!target) {
        // Nothing can be sent without a target: the queue is dropped.
        ClearQueue();
        return false;
    }
    if (!mProcessing) {
        mProcessing = true;
        const int n = mQueue.GetCount();
        for (int i = 0; i < n; ++i) {
            RCPtr<LNotification> notification = mQueue.Pop();
            if (!notification) {
                NX_JASSERTFALSE;
                continue;
            }
            target->SendNotification(notification);
            notification->SetQueued(false);
        }
        mProcessing = false;
    }
    if (idle && mIdleNotification)
        target->SendNotification(mIdleNotification);
    return mQueue.GetCount() != 0;
}

bool LNotificationQueue::ClearQueue()
{
    const int n = mQueue.GetCount();
    for (int i = 0; i < n; ++i) {
        RCPtr<LNotification> notification = mQueue.Pop();
        if (!notification)
            NX_JASSERTFALSE;
        else
            notification->SetQueued(false);
    }
    return mQueue.GetCount() != 0;
}

NXRESULT LNotificationQueue::SetDistributor(const RCPtr<LNotificationDistributor>& target)
{
    MutexLock lock(QueueMutex());
    if (mTarget || !mPostingReceiver) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    mTarget = target;
    return NX_OK;
}

void LNotificationQueue::Shutdown()
{
    ClearQueue();
    RCPtr<LNotificationDistributor> oldTarget;
    RCPtr<LPostingReceiver> receiver;
    {
        MutexLock lock(QueueMutex());
        oldTarget = std::move(mTarget);
        receiver = std::move(mPostingReceiver);
    }
    oldTarget = nullptr;
    if (receiver) {
        receiver->mOwner = nullptr;
        receiver = nullptr;
        AddContainedReferences(-1);
    }
}

// ---------------------------------------------------------------- centre

RCPtr<LNotificationCenter> LNotificationCenter::Create(const String& name)
{
    RCPtr<LNotificationCenter> centre(new LNotificationCenter(name));
    centre->SetDistributor(RCPtr<LNotificationDistributor>(centre));
    centre->AddContainedReferences(1);
    return centre;
}

NXRESULT LNotificationCenter::RemoveContainedReferences()
{
    RemoveAllClients();
    Shutdown();
    AddContainedReferences(-1);
    return LRefCountedObject::RemoveContainedReferences();
}

// --------------------------------------------------------------- manager

RCPtr<LNotificationCenterManager>& LNotificationCenterManager::GetInstance()
{
    static RCPtr<LNotificationCenterManager> instance;
    static Mutex creation;
    MutexLock lock(creation);
    if (!instance)
        instance = new LNotificationCenterManager();
    return instance;
}

const RCPtr<LNotificationCenter>& LNotificationCenterManager::GetDefaultCenter()
{
    static const String name(kDefaultCenterName);
    return GetInstance()->GetCenter(name);
}

const RCPtr<LNotificationCenter>& LNotificationCenterManager::FindLocked(const String& name)
{
    for (uint32_t i = 0; i < mCentres.GetCount(); ++i)
        if (mCentres.GetAt(i)->Get()->GetName() == name)
            return *mCentres.GetAt(i);
    return EmptyRCPtr<LNotificationCenter>();
}

const RCPtr<LNotificationCenter>& LNotificationCenterManager::FindCenter(const String& name)
{
    MutexLock lock(mMutex);
    return FindLocked(name);
}

const RCPtr<LNotificationCenter>& LNotificationCenterManager::GetCenter(const String& name)
{
    if (name.IsEmpty()) {
        NX_JASSERTFALSE;
        return EmptyRCPtr<LNotificationCenter>();
    }
    MutexLock lock(mMutex);
    const RCPtr<LNotificationCenter>& found = FindLocked(name);
    if (found)
        return found;
    mCentres.Add(LNotificationCenter::Create(name));
    return *mCentres.GetAt(mCentres.GetCount() - 1);
}

bool LNotificationCenterManager::ProcessAll(bool idle)
{
    RCPtrArray<LNotificationCenter, 1u, 0u> centres;
    {
        MutexLock lock(mMutex);
        centres.Append(mCentres);
    }
    bool remaining = false;
    for (uint32_t i = centres.GetCount(); i > 0; --i)
        remaining = centres.GetAt(i - 1)->Get()->ProcessQueue(idle) || remaining;
    return remaining;
}

// ------------------------------------------------- client conveniences

NXRESULT LNotificationClient::PostNotification(const RCPtr<LNotification>& notification, const RCPtr<LNotificationCenter>& centre)
{
    if (!centre)
        return NX_E_INVALIDARG;
    return centre->PostNotification(notification);
}

NXRESULT LNotificationClient::PostNotification(
    const char* name, const RCPtr<LRefCountedObject>& parameter, const RCPtr<LNotificationCenter>& centre)
{
    if (!centre)
        return NX_E_INVALIDARG;
    RCPtr<LNotification> notification = LNotification::Create(name, parameter);
    if (!notification)
        return NX_E_INVALIDARG;
    return centre->PostNotification(notification);
}

NXRESULT LNotificationClient::PostNotification(const RCPtr<LNotification>& notification, const String& centreName)
{
    const String name = centreName.IsEmpty() ? String(kDefaultCenterName) : centreName;
    return PostNotification(notification, LNotificationCenterManager::GetInstance()->GetCenter(name));
}

NXRESULT LNotificationClient::PostNotification(const char* name, const RCPtr<LRefCountedObject>& parameter, const String& centreName)
{
    const String centre = centreName.IsEmpty() ? String(kDefaultCenterName) : centreName;
    return PostNotification(name, parameter, LNotificationCenterManager::GetInstance()->GetCenter(centre));
}

const char* LNotificationClient::RegisterForNotification(const String& centreName, const char* name, int flags)
{
    const RCPtr<LNotificationCenter>& centre = LNotificationCenterManager::GetInstance()->GetCenter(centreName);
    return RegisterForNotification(RCPtr<LNotificationDistributor>(centre), name, flags);
}

int LNotificationClient::UnregisterForNotification(const String& centreName, const char* name)
{
    const RCPtr<LNotificationCenter>& centre = LNotificationCenterManager::GetInstance()->FindCenter(centreName);
    return UnregisterForNotification(RCPtr<LNotificationDistributor>(centre), name);
}

} // namespace NX
