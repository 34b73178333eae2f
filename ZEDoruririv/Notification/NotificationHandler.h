#pragma once
// Handler maps: each class level that reacts to notifications binds
// (sender, id) keys to its member functions. The map has no lock: the owner
// and the delivering distributor are its only users.

#include "Notification/NotificationDistributor.h"

#include <map>

namespace NX {

struct Receivable {
    const LNotificationDistributor* sender = nullptr;
    const char* id = nullptr;
    friend bool operator<(const Receivable& a, const Receivable& b)
    {
        const auto as = reinterpret_cast<std::uintptr_t>(a.sender);
        const auto bs = reinterpret_cast<std::uintptr_t>(b.sender);
        if (as != bs)
            return as < bs;
        return reinterpret_cast<std::uintptr_t>(a.id) < reinterpret_cast<std::uintptr_t>(b.id);
    }
};

// T derives from LNotificationClient.
template <class T>
class LNotificationHandler : public virtual LRefCountedObject {
public:
    using Handler = NotificationHandlerResultCode (T::*)(
        const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&);

    explicit LNotificationHandler(T* owner) : mOwner(owner) {}
    ~LNotificationHandler() override { mOwner = nullptr; }

    NXRESULT AddHandler(Handler handler, const RCPtr<LNotificationDistributor>& sender, const char* name, int flags)
    {
        if (!sender)
            return NX_E_INVALIDARG;
        const char* id = mOwner->LNotificationClient::RegisterForNotification(sender, name, flags);
        if (!id)
            return NX_E_FAIL;
        mHandlers.emplace(Receivable{sender.Get(), id}, handler);
        return NX_OK;
    }

    NXRESULT AddDirectHandler(Handler handler, const char* name)
    {
        const char* id = (name && *name) ? LNotification::GetNotificationID(name) : nullptr;
        if (!id)
            return NX_E_FAIL;
        mHandlers.emplace(Receivable{nullptr, id}, handler);
        return NX_OK;
    }

    bool RemoveHandler(const RCPtr<LNotificationDistributor>& sender, const char* name)
    {
        const char* id = (name && *name) ? LNotification::GetNotificationID(name) : nullptr;
        return mHandlers.erase(Receivable{sender.Get(), id}) != 0;
    }

    NXRESULT UnregisterHandler(const RCPtr<LNotificationDistributor>& sender, const char* name)
    {
        const int result = mOwner->LNotificationClient::UnregisterForNotification(sender, name);
        return RemoveHandler(sender, name) ? result : NX_E_FAIL;
    }

    // The member-only form: matches notifications delivered without a sender.
    NXRESULT AddHandler(Handler handler, const char* name) { return AddDirectHandler(handler, name); }

    // Erases the entry only; the registration with the sender stays.
    bool EraseHandler(const RCPtr<LNotificationDistributor>& sender, const char* name)
    {
        return RemoveHandler(sender, name);
    }

    bool HasHandler(const RCPtr<LNotificationDistributor>& sender, const char* name) const
    {
        const char* id = (name && *name) ? LNotification::GetNotificationID(name) : nullptr;
        return id && mHandlers.count(Receivable{sender.Get(), id}) != 0;
    }

    NotificationHandlerResultCode Dispatch(
        const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification)
    {
        return HandleNotification(sender, notification);
    }

    NotificationHandlerResultCode HandleNotification(
        const RCPtr<LNotificationDistributor>& sender, const ConstRCPtr<LNotification>& notification)
    {
        if (!notification || !mOwner)
            return 0;
        const auto it = mHandlers.find(Receivable{sender.Get(), notification->GetID()});
        if (it == mHandlers.end())
            return 0;
        return (mOwner->*(it->second))(sender, notification);
    }

private:
    T* mOwner;
    std::map<Receivable, Handler> mHandlers;
};

} // namespace NX
