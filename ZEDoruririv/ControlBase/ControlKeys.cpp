// Keys, hot keys, Tab navigation and wheel routing of LControl.

#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/KeyParams.h"
#include "Debug/Assert.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <vector>

namespace NX {

namespace {

constexpr const char* kKeysSource = "ZEDoruririv/ControlBase/Control";

// The Tab key for a synthesised Tab: the same direction, no Ctrl.
KeyCode PlainTab(const KeyCode& key)
{
    return KeyCode::Virtual(static_cast<VirtualKey>(9), (key.code & kKeyShiftBit) ? kModShift : 0);
}

RCPtr<LControl> Origin(const LKeyParam& param)
{
    const uint32_t count = param.mVisitedControls.GetCount();
    return count ? *param.mVisitedControls.GetAt(count - 1) : RCPtr<LControl>();
}

} // namespace

bool LControl::IsTabKey(const KeyCode& key)
{
    return !(key.code & kKeyInvalidBit) && key.GetVirtualKey() == 9 && (key.code & kKeyVirtualBit);
}

void LControl::LoadHotKeys()
{
    mHotKeys.clear();
    if (!mStringTableRCPtr)
        return;
    StringTableEntries entries;
    for (const auto& [key, text] : mStringTableRCPtr->GetMap())
        entries.Insert(entries.GetCount(), StringTableEntry{String(key.c_str()), String(text.c_str())});
    LoadHotKeysFromStringTable(mHotKeys, &entries, String("LHK"));
    if (mHotKeys.empty() || !mNotificationHandlerRCPtr)
        return;
    if (mParentRCPtr)
        mNotificationHandlerRCPtr->AddHandler(&LControl::OnSiblingKey,
                                              RCPtr<LNotificationDistributor>(mParentRCPtr.Get()), "NID_SIBLING_KEY", 0);
    mNotificationHandlerRCPtr->AddDirectHandler(&LControl::OnSiblingKey, "NID_SIBLING_KEY");
}

bool LControl::HasHotKeyFor(const char* name) const
{
    const char* id = (name && *name) ? LNotification::GetNotificationID(name) : nullptr;
    return id && IsHotKeyRegistered(mHotKeys, id);
}

Array<KeyCode> LControl::GetKeysFor(const char* name) const
{
    const char* id = (name && *name) ? LNotification::GetNotificationID(name) : nullptr;
    return id ? NX::GetHotKeys(mHotKeys, id) : Array<KeyCode>();
}

KeyCode LControl::GetFirstKeyFor(const char* name) const
{
    const Array<KeyCode> keys = GetKeysFor(name);
    return keys.GetCount() ? *keys.GetAt(0) : KeyCode();
}

void LControl::DispatchKey(const RCPtr<LKeyParam>& param)
{
    if (!IsInputEnabled())
        return;
    if (!param) {
        LogAssertion(kKeysSource, 2331);
        return;
    }
    const RCPtr<LControl> self(this);
    const RCPtr<LSiblingKeyParam> sibling(new LSiblingKeyParam(param->mKey, self));
    ProcessNotification(RCPtr<LNotificationDistributor>(),
                        LNotification::Create("NID_SIBLING_KEY", RCPtr<LRefCountedObject>(sibling.Get())));
    if (sibling->mResult == 0 || ProcessKey(param) != 1)
        return;
    param->mVisitedControls.Add(self);
    IControlRootWindow* window = FindRootWindow();
    if (IsTabKey(param->mKey)) {
        if (mWantsTab)
            return;
        if (mParentRCPtr)
            mParentRCPtr->ProcessTabKey(param);
        else if (window)
            window->ProcessTabKey(param);
        return;
    }
    if (mParentRCPtr)
        mParentRCPtr->OnUnhandledChildKey(param);
    else if (window)
        window->ProcessHotKey(param);
}

NotificationHandlerResultCode LControl::OnSiblingKey(const RCPtr<LNotificationDistributor>& /*sender*/,
                                                     const ConstRCPtr<LNotification>& notification)
{
    auto* param = notification ? dynamic_cast<LSiblingKeyParam*>(notification->GetParameter().Get()) : nullptr;
    if (!param) {
        LogAssertion(kKeysSource, 2632);
        return 1;
    }
    if (!IsInputEnabled())
        return 1;
    const char* name = FindHotKeyName(mHotKeys, param->mKey);
    if (!name || *name == 0)
        return 1;
    param->mResult = 0;
    ProcessNotification(RCPtr<LNotificationDistributor>(),
                        LNotification::Create(name, RCPtr<LRefCountedObject>(param)));
    return 1;
}

NXRESULT LControl::DispatchSiblingKey(const RCPtr<LKeyParam>& param)
{
    // The children that answer sibling keys are those with hot keys. They are
    // offered the key in descending tab order, starting just before the
    // origin and wrapping round; children that take no focus come last.
    const RCPtr<LControl> origin = Origin(*param);
    const int originTab = origin ? mChildren.IndexOf(origin.Get(), kTabOrder) : -1;
    std::vector<RCPtr<LControl>> focusable;
    std::vector<RCPtr<LControl>> unfocusable;
    const uint32_t count = mChildren.GetCount();
    for (uint32_t step = 1; step <= count; ++step) {
        const int index = originTab < 0 ? static_cast<int>(count - step)
                                        : static_cast<int>((static_cast<uint32_t>(originTab) + count - step) % count);
        const RCPtr<LControl>& child = mChildren.GetAt(static_cast<uint32_t>(index), kTabOrder);
        if (child.Get() == origin.Get() || child->mHotKeys.empty())
            continue;
        (child->IsNotFocusable(false) ? unfocusable : focusable).push_back(child);
    }
    if (focusable.empty() && unfocusable.empty())
        return 1;
    focusable.insert(focusable.end(), unfocusable.begin(), unfocusable.end());
    const RCPtr<LSiblingKeyParam> sibling(new LSiblingKeyParam(param->mKey, origin));
    const RCPtr<LNotification> notification =
        LNotification::Create("NID_SIBLING_KEY", RCPtr<LRefCountedObject>(sibling.Get()));
    const RCPtr<LNotificationDistributor> sender(this);
    for (const RCPtr<LControl>& child : focusable) {
        child->ProcessNotification(sender, notification);
        if (sibling->mResult == 0)
            return NX_OK;
    }
    return 1;
}

NXRESULT LControl::OnUnhandledChildKey(const RCPtr<LKeyParam>& param)
{
    if (DispatchSiblingKey(param) != 1)
        return NX_OK;
    if (IControlRootWindow* window = FindRootWindow())
        return window->ProcessHotKey(param);
    return 1;
}

RCPtr<LControl> LControl::GetNextTabChild(const RCPtr<LControl>& current, bool backward) const
{
    const int start = current ? mChildren.IndexOf(current.Get(), kTabOrder) : -1;
    if (start < 0) {
        LogAssertion(kKeysSource, 2647);
        return RCPtr<LControl>();
    }
    const uint32_t count = mChildren.GetCount();
    if (count == 1)
        return current->IsInputEnabled() ? current : RCPtr<LControl>();
    for (uint32_t step = 1; step < count; ++step) {
        const uint32_t index = backward ? (static_cast<uint32_t>(start) + count - step) % count
                                        : (static_cast<uint32_t>(start) + step) % count;
        const RCPtr<LControl>& child = mChildren.GetAt(index, kTabOrder);
        if (child->IsInputEnabled())
            return child;
    }
    return RCPtr<LControl>();
}

NXRESULT LControl::ProcessTabKey(const RCPtr<LKeyParam>& param)
{
    const RCPtr<LControl> self(this);
    IControlRootWindow* window = FindRootWindow();
    const auto passUp = [&](const RCPtr<LKeyParam>& key) {
        key->mVisitedControls.Add(self);
        if (mParentRCPtr)
            return mParentRCPtr->ProcessTabKey(key);
        return window ? window->ProcessTabKey(key) : NXRESULT(1);
    };
    if (param->mKey.code & kKeyCtrlBit) {
        const RCPtr<LKeyParam> plain(new LKeyParam(PlainTab(param->mKey), false));
        return passUp(plain);
    }
    const bool backward = (param->mKey.code & kKeyShiftBit) != 0;
    RCPtr<LControl> origin = Origin(*param);
    if (!origin)
        return 1;
    const int originTab = mChildren.IndexOf(origin.Get(), kTabOrder);
    RCPtr<LControl> candidate = GetNextTabChild(origin, backward);
    for (uint32_t guard = 0; guard <= mChildren.GetCount(); ++guard) {
        if (!candidate || candidate.Get() == origin.Get())
            return param->mFlag ? NXRESULT(NX_OK) : passUp(param);
        if (!param->mFlag) {
            const int tab = mChildren.IndexOf(candidate.Get(), kTabOrder);
            if (backward ? tab >= originTab : tab <= originTab)
                return passUp(param);
        }
        if (candidate->CanFocus())
            return candidate->SetFocus(!backward);
        if (!origin->IsInputEnabled())
            LogAssertion(kKeysSource, 2452);
        origin = candidate;
        candidate = GetNextTabChild(candidate, backward);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Wheel

NXRESULT LControl::ProcessVerticalWheel(const RCPtr<LMouseWheelParam>& param)
{
    return RouteWheel(param);
}

NXRESULT LControl::ProcessHorizontalWheel(const RCPtr<LMouseWheelParam>& param)
{
    return RouteWheel(param);
}

NXRESULT LControl::RouteWheel(const RCPtr<LMouseWheelParam>& param)
{
    if (!param) {
        LogAssertion(kKeysSource, 1149);
        return static_cast<NXRESULT>(-1);
    }
    // The parameter's point is in this control's coordinates; the root
    // window hit-tests in the top-level control's.
    PointT<double> global(param->mPoint.x, param->mPoint.y);
    GetRootControl()->ConvertPointFrom(*this, global);
    const IntPoint where{MathUtils::RoundToInt(global.x), MathUtils::RoundToInt(global.y)};
    ControlArray visited;
    std::vector<const LControl*> tried;
    RCPtr<LControl> current(this);
    while (current) {
        // A hit test may land on a control already asked; asking again would go round for ever.
        if (std::find(tried.begin(), tried.end(), current.Get()) != tried.end())
            return 1;
        tried.push_back(current.Get());
        const NXRESULT result = param->mDirection <= 1 ? current->OnVerticalWheel(param)
                                                       : current->OnHorizontalWheel(param);
        if (result != 1)
            return result;
        const LControl* walk = current.Get();
        while (walk->mParentRCPtr && walk->mLayoutDescriptorRCPtr->mClipToParent)
            walk = walk->mParentRCPtr.Get();
        if (!walk->mParentRCPtr) {
            current = current->mParentRCPtr;
            continue;
        }
        // A floating control lies over more than its ancestors: the wheel goes
        // to what is under the pointer once the controls tried are taken away.
        visited.Add(current);
        for (uint32_t i = 0; i < visited.GetCount(); ++i)
            (*visited.GetAt(i))->SetExcludedFromHitTest(true);
        IControlRootWindow* window = FindRootWindow();
        RCPtr<LControl> next = window ? window->HitTestAt(where) : RCPtr<LControl>();
        for (uint32_t i = 0; i < visited.GetCount(); ++i)
            (*visited.GetAt(i))->SetExcludedFromHitTest(false);
        current = next;
    }
    return 1;
}

void LControl::ShowToolTip(bool show)
{
    const String name("toolTip");
    if (!show) {
        const RCPtr<LControl> tip = FindChild(name);
        if (tip) {
            tip->SetVisible(false);
            tip->SetParent(RCPtr<LControl>());
        }
        return;
    }
    const String text = GetToolTipText();
    if (text.IsEmpty()) {
        LogAssertion(kKeysSource, 5410);
        return;
    }
    if (FindChild(name))
        return;
    const RCPtr<LControlDescriptor> descriptor = LControlFactory::Get().FindDescriptor(name);
    if (!descriptor)
        return;
    const RCPtr<LControl> tip = LControlFactory::Get().CreateChildControl(RCPtr<LControl>(this), descriptor);
    if (!tip)
        return;
    tip->SetText(text);
    tip->SetVisible(true);
}

} // namespace NX
