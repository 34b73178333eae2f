// Context menus of LControl: opening one in a popup, wiring its commands to
// the hot-key tables, and reading menus from the string table.

#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/PopupMenuLink.h"
#include "Debug/Assert.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace NX {

namespace {

constexpr const char* kMenuSource = "ZEDoruririv/ControlBase/Control";
constexpr char kContextMenuPrefix[] = "CONTEXT_MENU";

RCPtr<LGlobalHotKeyManager>& ApplicationHotKeys()
{
    static RCPtr<LGlobalHotKeyManager> manager;
    return manager;
}

bool Knows(const LGlobalHotKeyManager* manager, const char* id)
{
    return manager && IsHotKeyRegistered(manager->GetTable(), id);
}

// The menu of the entries whose key starts with prefix; the item key is the rest of the key.
RCPtr<LMenuDescriptor> MenuFromPrefix(const LStringTable::Map& map, const std::string& prefix)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        pairs.emplace_back(it->first.substr(prefix.size()), it->second);
    return pairs.empty() ? RCPtr<LMenuDescriptor>() : LMenuDescriptor::FromPairs(pairs);
}

} // namespace

void LControl::SetApplicationHotKeyManager(const RCPtr<LGlobalHotKeyManager>& manager)
{
    ApplicationHotKeys() = manager;
}

RCPtr<LGlobalHotKeyManager> LControl::GetApplicationHotKeyManager()
{
    return ApplicationHotKeys();
}

NXRESULT LControl::SetContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    if (mContextMenuRCPtr)
        RegisterMenuCommands(mContextMenuRCPtr, false);
    mContextMenuRCPtr = menu;
    if (mContextMenuRCPtr)
        RegisterMenuCommands(mContextMenuRCPtr, true);
    return NX_OK;
}

NXRESULT LControl::RegisterMenuCommands(const RCPtr<LMenuDescriptor>& menu, bool doRegister)
{
    if (!menu) {
        LogAssertion(kMenuSource, 1278);
        return NX_E_INVALIDARG;
    }
    const IControlRootWindow* window = FindRootWindow();
    const LGlobalHotKeyManager* windowKeys = window ? window->GetWindowHotKeyManager() : nullptr;
    const RCPtr<LGlobalHotKeyManager> applicationKeys = ApplicationHotKeys();
    // Submenus are walked with an explicit stack: a menu is data from the skin.
    std::vector<const std::vector<RCPtr<LMenuItem>>*> pending{&menu->mItems};
    while (!pending.empty()) {
        const std::vector<RCPtr<LMenuItem>>* items = pending.back();
        pending.pop_back();
        for (const RCPtr<LMenuItem>& item : *items) {
            if (!item) {
                LogAssertion(kMenuSource, 1287);
                continue;
            }
            if (item->HasSubItems()) {
                pending.push_back(&item->mSubItems);
                continue;
            }
            if (item->GetCommand().IsEmpty())
                continue;
            const char* id = LNotification::GetNotificationID(item->GetCommand().GetCStr());
            if (!id || (!Knows(windowKeys, id) && !Knows(applicationKeys.Get(), id)))
                continue;
            if (!mNotificationHandlerRCPtr)
                continue;
            if (doRegister)
                mNotificationHandlerRCPtr->AddDirectHandler(&LControl::OnMenuCommand, id);
            else
                RemoveNotificationHandler(RCPtr<LNotificationDistributor>(), id);
        }
    }
    return NX_OK;
}

NotificationHandlerResultCode LControl::OnMenuCommand(const RCPtr<LNotificationDistributor>& /*sender*/,
                                                      const ConstRCPtr<LNotification>& notification)
{
    if (!notification)
        return 1;
    const char* id = notification->GetID();
    const IControlRootWindow* window = FindRootWindow();
    const LGlobalHotKeyManager* windowKeys = window ? window->GetWindowHotKeyManager() : nullptr;
    const RCPtr<LGlobalHotKeyManager> applicationKeys = ApplicationHotKeys();
    const LGlobalHotKeyManager* owner = Knows(windowKeys, id) ? windowKeys
                                        : Knows(applicationKeys.Get(), id) ? applicationKeys.Get()
                                                                            : nullptr;
    if (!owner || !owner->GetTarget()) {
        LogAssertion(kMenuSource, 1371);
        return 1;
    }
    const RCPtr<LNotification> command = LNotification::Create(id);
    if (command)
        owner->GetTarget()->ProcessNotification(RCPtr<LNotificationDistributor>(), ConstRCPtr<LNotification>(command));
    return 1;
}

NXRESULT LControl::ShowContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    const String name("contextMenu");
    const RCPtr<LControlDescriptor> descriptor = LControlFactory::Get().FindDescriptor(name);
    if (!descriptor)
        return NX_OK;
    if (FindChild(name)) {
        // One menu at a time: the open one stays.
        LogAssertion(kMenuSource, 1340);
        return NX_OK;
    }
    const RCPtr<LControl> control = LControlFactory::Get().CreateChildControl(RCPtr<LControl>(this), descriptor);
    if (!control)
        return NX_OK;
    auto* popup = dynamic_cast<IPopupMenu*>(control.Get());
    if (!popup) {
        // A skin whose "contextMenu" is no popup menu leaves no stray child behind.
        LogAssertion(kMenuSource, 1342);
        control->SetParent(RCPtr<LControl>());
        return NX_OK;
    }
    control->SetVisible(false);
    popup->SetMenu(menu);
    OnContextMenuCreated(control);
    popup->Popup();
    return NX_OK;
}

NXRESULT LControl::GetContextMenuDescriptors(std::vector<RCPtr<LMenuDescriptor>>& out) const
{
    const RCPtr<LStringTable> table = GetStringTable();
    if (!table)
        return 1;
    const LStringTable::Map& map = table->GetMap();
    const std::string single = std::string(kContextMenuPrefix) + ".";
    if (const RCPtr<LMenuDescriptor> menu = MenuFromPrefix(map, single)) {
        out.push_back(menu);
        return 1;
    }
    // Several menus: "CONTEXT_MENU<suffix>.<item>", one per suffix in byte order.
    std::set<std::string> names;
    for (auto it = map.lower_bound(kContextMenuPrefix);
         it != map.end() && it->first.compare(0, sizeof kContextMenuPrefix - 1, kContextMenuPrefix) == 0; ++it) {
        const size_t dot = it->first.find('.');
        if (dot != std::string::npos)
            names.insert(it->first.substr(0, dot));
    }
    for (const std::string& name : names)
        if (const RCPtr<LMenuDescriptor> menu = MenuFromPrefix(map, name + "."))
            out.push_back(menu);
    return 1;
}

} // namespace NX
