#include "ControlBase/Control.h"

#include "ControlBase/CalcRectangle.h"
#include "ControlBase/ControlFactory.h"
#include "Debug/Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace NX {

namespace {

LLayoutDescriptor& LayoutOf(const RCPtr<LControl>& control)
{
    return *control->GetLayoutDescriptor();
}

int DockedAxes(const LLayoutDescriptor& layout)
{
    return (layout.mXIsDocked ? 1 : 0) + (layout.mYIsDocked ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Child list

bool LControl::ChildControlList::ZOrderComparer::operator()(uint32_t a, uint32_t b) const
{
    const LLayoutDescriptor& la = LayoutOf(*mChildren->GetAt(a));
    const LLayoutDescriptor& lb = LayoutOf(*mChildren->GetAt(b));
    if (la.mClipToParent != lb.mClipToParent)
        return la.mClipToParent;
    const int da = DockedAxes(la);
    const int db = DockedAxes(lb);
    if (da != db)
        return da < db;
    if (la.mZOrder != lb.mZOrder)
        return la.mZOrder < lb.mZOrder;
    return a < b;
}

bool LControl::ChildControlList::TabStopComparer::operator()(uint32_t a, uint32_t b) const
{
    const int32_t ta = LayoutOf(*mChildren->GetAt(a)).mTabStop;
    const int32_t tb = LayoutOf(*mChildren->GetAt(b)).mTabStop;
    if (ta != tb)
        return ta < tb;
    return a < b;
}

LControl::ChildControlList::ChildControlList(LControl* owner)
    : mZOrderComparer(&mChildren), mTabStopComparer(&mChildren), mOwner(owner)
{
}

NXRESULT LControl::ChildControlList::Add(const RCPtr<LControl>& child)
{
    if (!child)
        return NX_E_INVALIDARG;
    const uint32_t count = mChildren.GetCount();
    for (uint32_t i = count; i-- > 0;) {
        const RCPtr<LControl>& present = *mChildren.GetAt(i);
        if (!present) {
            NX_JASSERTFALSE;
            continue;
        }
        if (present->mName == child->mName) {
            NX_JASSERTFALSE;
            return NX_E_FAIL;
        }
    }
    const int floating = child->mFloatingDescendantCount + (LayoutOf(child).mClipToParent ? 0 : 1);
    for (LControl* c = mOwner; c; c = c->mParentRCPtr.Get())
        c->mFloatingDescendantCount += floating;
    child->mParentRCPtr = mOwner;
    mOwner->AddContainedReferences(1);
    mChildren.Add(child);
    ++mGeneration;
    return NX_OK;
}

int LControl::ChildControlList::Remove(const RCPtr<LControl>& child)
{
    const int index = child ? IndexOf(child.Get(), kCreationOrder) : -1;
    if (index < 0)
        return -1;
    const int floating = child->mFloatingDescendantCount + (LayoutOf(child).mClipToParent ? 0 : 1);
    for (LControl* c = mOwner; c; c = c->mParentRCPtr.Get())
        c->mFloatingDescendantCount -= floating;
    // The contained count goes first: dropping the back reference while it
    // still counted would look like the owner's last outside reference going.
    mOwner->AddContainedReferences(-1);
    RCPtr<LControl> removed;
    mChildren.RemoveAt(static_cast<uint32_t>(index), removed);
    removed->mParentRCPtr = nullptr;
    ++mGeneration;
    mOwner->OnChildRemoved(removed, index);
    return index;
}

bool LControl::ChildControlList::RemoveAll()
{
    const bool wasEmpty = mChildren.GetCount() == 0;
    while (mChildren.GetCount() > 0) {
        const RCPtr<LControl> last = *mChildren.GetAt(mChildren.GetCount() - 1);
        Remove(last);
    }
    return wasEmpty;
}

void LControl::ChildControlList::DetachAll(ControlArray& out)
{
    out.SetCount(0);
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        out.Add(*mChildren.GetAt(i));
    RemoveAll();
}

NXRESULT LControl::ChildControlList::Rename(const RCPtr<LControl>& child, const String& newName)
{
    if (child && child->mName == newName)
        return 1;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        if ((*mChildren.GetAt(i))->mName == newName) {
            NX_JASSERTFALSE;
            return NX_E_FAIL;
        }
    }
    const int index = child ? IndexOf(child.Get(), kCreationOrder) : -1;
    if (index < 0) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    const String oldName = child->mName;
    child->mName = newName;
    for (uint32_t i = static_cast<uint32_t>(index) + 1; i < mChildren.GetCount(); ++i)
        LayoutOf(*mChildren.GetAt(i)).RenameControlReferences(oldName, newName);
    return NX_OK;
}

NXRESULT LControl::ChildControlList::Swap(uint32_t a, uint32_t b, uint32_t what)
{
    const uint32_t count = mChildren.GetCount();
    if (a >= count || b >= count)
        return NX_E_INVALIDARG;
    if (a == b)
        return NX_OK;
    RCPtr<LControl> ca = *mChildren.GetAt(a);
    RCPtr<LControl> cb = *mChildren.GetAt(b);
    LLayoutDescriptor& la = LayoutOf(ca);
    LLayoutDescriptor& lb = LayoutOf(cb);
    if (what & kSwapZOrder)
        std::swap(la.mZOrder, lb.mZOrder);
    if (what & kSwapTabStop)
        std::swap(la.mTabStop, lb.mTabStop);
    if (what & kSwapSiblingRefs) {
        std::swap(la.mXPositionControlName, lb.mXPositionControlName);
        std::swap(la.mYPositionControlName, lb.mYPositionControlName);
        std::swap(la.mXSizeControlName, lb.mXSizeControlName);
        std::swap(la.mYSizeControlName, lb.mYSizeControlName);
    }
    if (what & kSwapVisibility)
        std::swap(la.mIsVisible, lb.mIsVisible);
    std::swap(ca->mName, cb->mName);
    mChildren.Swap(a, b);
    ++mGeneration;
    return NX_OK;
}

void LControl::ChildControlList::SortIfNeeded() const
{
    if (mSortedGeneration == mGeneration)
        return;
    const uint32_t count = mChildren.GetCount();
    mTabOrder.resize(count);
    mZOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        mTabOrder[i] = mZOrder[i] = i;
    std::sort(mZOrder.begin(), mZOrder.end(), mZOrderComparer);
    std::sort(mTabOrder.begin(), mTabOrder.end(), mTabStopComparer);
    mSortedGeneration = mGeneration;
}

const RCPtr<LControl>& LControl::ChildControlList::GetAt(uint32_t index, int order) const
{
    if (index >= mChildren.GetCount())
        NX_THROW(std::runtime_error, "");
    switch (order) {
    case kCreationOrder:
        return *mChildren.GetAt(index);
    case kZOrder:
        SortIfNeeded();
        return *mChildren.GetAt(mZOrder[index]);
    case kTabOrder:
        SortIfNeeded();
        return *mChildren.GetAt(mTabOrder[index]);
    default:
        NX_THROW(std::runtime_error, "");
    }
}

RCPtr<LControl>& LControl::ChildControlList::GetAt(uint32_t index, int order)
{
    return const_cast<RCPtr<LControl>&>(static_cast<const ChildControlList&>(*this).GetAt(index, order));
}

int LControl::ChildControlList::IndexOf(const LControl* child, int order) const
{
    const uint32_t count = mChildren.GetCount();
    if (order != kCreationOrder && order != kZOrder && order != kTabOrder)
        return -1;
    for (uint32_t i = count; i-- > 0;)
        if (GetAt(i, order).Get() == child)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Construction and creation

LControl::LControl(const RCPtr<LControl>& parent, const String& name)
    : mName(name), mLayoutDescriptorRCPtr(new LLayoutDescriptor),
      mConditionsParamRCPtr(new LConditionsParam(0, 0, DoublePoint{})), mChildren(this)
{
    if (parent)
        SetParent(parent);
    mStringTableRCPtr = LControlFactory::Get().GetStringTable(parent, name);
}

LControl::~LControl() = default;

void LControl::RunCreationSteps(const RCPtr<LControlDescriptor>& descriptor)
{
    NX_JASSERT(NX_SUCCEEDED(ApplyDescriptor(descriptor)));
    NX_JASSERT(NX_SUCCEEDED(CreateChildren(descriptor)));
    NX_JASSERT(NX_SUCCEEDED(OnCreate()));
    NX_JASSERT(NX_SUCCEEDED(OnDescriptorApplied()));
    mCreated = true;
    // The word starts from the settled enabled and visible state, so the first
    // change listeners see is a real one.
    UpdateConditions();
}

NXRESULT LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor)
        return NX_E_INVALIDARG;
    if (!mCreated) {
        mDescriptorRCPtr = descriptor;
        mLayoutDescriptorRCPtr = new LLayoutDescriptor(*descriptor->mLayout);
        if (!mParentRCPtr && mRootWindowRCPtr)
            mLayoutDescriptorRCPtr->mIsVisible = true;
        mText = String();
        if (mStringTableRCPtr)
            mStringTableRCPtr->GetString("LABEL", mText);
        BuildLooks(descriptor);
        ApplySkinFont(descriptor);
        if (!mLayoutDescriptorRCPtr->mClipToParent)
            AddFloatingToAncestors(1);
        mChildren.RemoveAll();
        // Laid out from nothing, so the first size change reaches everything
        // that depends on it.
        mRect = RectT<double>();
        UpdateLayout();
        // The conditions start from where construction left them, silently.
        mConditionsParamRCPtr->mPreviousConditions = mConditionsParamRCPtr->mConditions;
        mConditionsParamRCPtr->mPoint = mPressPoint;
        if (!mLooks.empty())
            SetLook(0);
        return NX_OK;
    }

    // A skin change: the run-time enabled flag survives, the floating
    // contribution is taken out and put back for the new layout.
    if (!mLayoutDescriptorRCPtr) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    const bool wasEnabled = mLayoutDescriptorRCPtr->mIsEnabled;
    const bool wasVisible = mLayoutDescriptorRCPtr->mIsVisible;
    SetClipToParent(true);
    mDescriptorRCPtr = descriptor;
    mLayoutDescriptorRCPtr = new LLayoutDescriptor(*descriptor->mLayout);
    if (!mParentRCPtr && mRootWindowRCPtr)
        mLayoutDescriptorRCPtr->mIsVisible = true;
    // The new skin's visibility goes through SetVisible, so the change is
    // seen like any other.
    const bool visible = mLayoutDescriptorRCPtr->mIsVisible;
    if (visible != wasVisible) {
        mLayoutDescriptorRCPtr->mIsVisible = wasVisible;
        SetVisible(visible);
    }
    mLayoutDescriptorRCPtr->mIsEnabled = wasEnabled;
    bool notFocusable = false;
    if (!ReadBoolParam(descriptor, "NOT_FOCUSABLE", notFocusable))
        notFocusable = mLayoutDescriptorRCPtr->mTabStop < 0;
    SetNotFocusable(notFocusable);
    BuildLooks(descriptor);
    ApplySkinFont(descriptor);
    // The new looks take the text as if it were new.
    const String text = mText;
    mText = String("~");
    ApplyText(text, false);
    if (!mLayoutDescriptorRCPtr->mClipToParent)
        AddFloatingToAncestors(1);
    BumpParentGeneration();

    // Children stay when the new skin still names them; the base class makes
    // no new ones and lets the others go with the detached list.
    ControlArray detached;
    mChildren.DetachAll(detached);
    for (const RCPtr<LControlDescriptor>& sub : descriptor->mChildren) {
        if (!sub)
            continue;
        int found = -1;
        for (uint32_t i = 0; i < detached.GetCount() && found < 0; ++i)
            if ((*detached.GetAt(i))->mName == sub->mName)
                found = static_cast<int>(i);
        if (found >= 0) {
            RCPtr<LControl> child;
            detached.RemoveAt(static_cast<uint32_t>(found), child);
            if (NX_FAILED(AttachChild(child, sub))) {
                NX_JASSERTFALSE;
            }
        } else if (NX_FAILED(AttachChild(RCPtr<LControl>(), sub))) {
            NX_JASSERTFALSE;
        }
    }
    for (uint32_t i = 0; i < detached.GetCount(); ++i) {
        if (NX_FAILED(AttachChild(*detached.GetAt(i), RCPtr<LControlDescriptor>()))) {
            NX_JASSERTFALSE;
        }
    }
    if (!mLooks.empty())
        SetLook(0);
    OnDescriptorApplied();
    mChildren.BumpGeneration();
    return NX_OK;
}

void LControl::ApplySkinFont(const RCPtr<LControlDescriptor>& descriptor)
{
    const LSkinDescriptor* skin = descriptor->mSkin.Get();
    mFontInheritsFromParent = skin && skin->mFontInheritsFromParent;
    mFontSizeIsRelative = skin && skin->mFontSizeIsRelative;
    SetFont(skin ? skin->mFontName : String(), skin ? skin->mFontStyle : -1, mFontSizeIsRelative,
            skin ? skin->mFontSize : 0.0f);
}

NXRESULT LControl::CreateChildren(const RCPtr<LControlDescriptor>& descriptor)
{
    mChildren.RemoveAll();
    if (!descriptor)
        return NX_OK;
    const RCPtr<LControl> self(this);
    for (const RCPtr<LControlDescriptor>& sub : descriptor->mChildren) {
        if (IsDeferCreate(sub))
            continue;
        const RCPtr<LControl> created = LControlFactory::Get().CreateChildControl(self, sub);
        if (created && created->mParentRCPtr.Get() != this) {
            NX_JASSERTFALSE;
        }
    }
    return NX_OK;
}

NXRESULT LControl::OnCreate()
{
    mNotificationHandlerRCPtr = new LNotificationHandler<LControl>(this);
    NX_JASSERT(NX_SUCCEEDED(ProcessCreateParams()));
    if (mStringTableRCPtr)
        mStringTableRCPtr->GetString("TOOLTIP", mToolTip);
    LoadHotKeys();
    return NX_OK;
}

bool LControl::ReadBoolParam(const RCPtr<LControlDescriptor>& descriptor, const char* key, bool& value)
{
    String text;
    if (!descriptor || !descriptor->GetCreateParam(key, text))
        return false;
    std::string s(text.GetCStr(), text.GetLength());
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && blank(s[first]))
        ++first;
    s.erase(0, first);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    value = s == "true";
    return true;
}

NXRESULT LControl::ProcessCreateParams()
{
    String text;
    if (mDescriptorRCPtr && mDescriptorRCPtr->GetCreateParam("INITIAL_VALUE", text))
        SetValue(std::atof(text.GetCStr()));
    bool flag = false;
    if (!ReadBoolParam(mDescriptorRCPtr, "NOT_FOCUSABLE", flag))
        flag = mLayoutDescriptorRCPtr->mTabStop < 0;
    SetNotFocusable(flag);
    mUseParentToolTip = false;
    ReadBoolParam(mDescriptorRCPtr, "USE_PARENT_TOOLTIP", mUseParentToolTip);
    mWantsTab = false;
    ReadBoolParam(mDescriptorRCPtr, "WANTS_TAB", mWantsTab);
    return NX_OK;
}

NXRESULT LControl::AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    if (!child || !descriptor) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    const NXRESULT result = child->SetParent(RCPtr<LControl>(this));
    if (NX_FAILED(result)) {
        NX_JASSERTFALSE;
        return result;
    }
    child->ApplyDescriptor(descriptor);
    return NX_OK;
}

// ---------------------------------------------------------------------------
// Notifications

NotificationHandlerResultCode LControl::ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                            const ConstRCPtr<LNotification>& notification)
{
    if (!mCreated || !mNotificationHandlerRCPtr)
        return 0;
    return mNotificationHandlerRCPtr->Dispatch(sender, notification);
}

NXRESULT LControl::RemoveNotificationHandler(const RCPtr<LNotificationDistributor>& sender, const char* name)
{
    if (mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr->EraseHandler(sender, name);
    return NX_OK;
}

int LControl::SendNotification(const char* name, const RCPtr<LRefCountedObject>& parameter)
{
    const RCPtr<LNotification> notification = LNotification::Create(name, parameter);
    if (!notification) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    return LNotificationDistributor::SendNotification(notification);
}

NXRESULT LControl::RemoveContainedReferences()
{
    RemoveAllClients();
    mPendingDeletes.SetCount(0);
    // A drag in progress holds controls of the same tree.
    mDropTargetRCPtr = nullptr;
    mScrollAnimations[0].mFollower = mScrollAnimations[1].mFollower = nullptr;
    mChildren.RemoveAll();
    return LNotificationClient::RemoveContainedReferences();
}

// ---------------------------------------------------------------------------
// Tree

NXRESULT LControl::SetParent(const RCPtr<LControl>& parent)
{
    if (parent.Get() == mParentRCPtr.Get())
        return 1;
    if (mParentRCPtr) {
        // The old parent's list may hold the last reference to this control.
        const RCPtr<LControl> self(this);
        const RCPtr<LControl> oldParent = mParentRCPtr;
        oldParent->mChildren.Remove(self);
        NX_JASSERT(!mParentRCPtr);
        NX_JASSERT(!mRootWindowRCPtr);
    } else {
        mRootWindowRCPtr = nullptr;
    }
    if (parent) {
        // A queued child of the same name goes first.
        parent->ProcessPendingDeletes();
        // The clash is found before a counted reference to this control is
        // made: during construction that reference would be the only one,
        // and dropping it would destroy the control being built.
        if (parent->FindChild(mName)) {
            NX_JASSERTFALSE;
            return NX_OK;
        }
        parent->mChildren.Add(RCPtr<LControl>(this));
        NX_JASSERT(mParentRCPtr.Get() == parent.Get());
    }
    return NX_OK;
}

NXRESULT LControl::SetRootWindow(const RCPtr<LRefCountedObject>& window)
{
    if (mParentRCPtr) {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    mRootWindowRCPtr = window;
    if (window)
        ProcessRootWindowAquired();
    return NX_OK;
}

RCPtr<LControl> LControl::GetRootControl()
{
    LControl* c = this;
    while (c->mParentRCPtr)
        c = c->mParentRCPtr.Get();
    return RCPtr<LControl>(c);
}

bool LControl::IsDescendantOf(const LControl* control) const
{
    for (const LControl* c = mParentRCPtr.Get(); c; c = c->mParentRCPtr.Get())
        if (c == control)
            return true;
    return false;
}

const RCPtr<LControl>& LControl::FindChild(const String& name) const
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kCreationOrder);
        if (child && child->mName == name)
            return child;
    }
    return EmptyRCPtr<LControl>();
}

const RCPtr<LControl>& LControl::FindOrCreateChild(const String& name)
{
    if (FindChild(name) || !mDescriptorRCPtr)
        return FindChild(name);
    const RCPtr<LControl> self(this);
    for (const RCPtr<LControlDescriptor>& sub : mDescriptorRCPtr->mChildren) {
        if (!sub || !(sub->mName == name))
            continue;
        const RCPtr<LControl> created = LControlFactory::Get().CreateChildControl(self, sub);
        if (created && created->mParentRCPtr.Get() != this) {
            NX_JASSERTFALSE;
        }
    }
    return FindChild(name);
}

RCPtr<LControl> LControl::ShowChild(const String& name)
{
    RCPtr<LControl> child = FindOrCreateChild(name);
    if (!child) {
        NX_JASSERTFALSE;
        return child;
    }
    child->SetVisible(true);
    return child;
}

NXRESULT LControl::HideChild(const String& name)
{
    const RCPtr<LControl> child = FindChild(name);
    if (!child)
        return NX_E_FAIL;
    if (IsDeferCreate(child->mDescriptorRCPtr)) {
        child->Close();
        return 1;
    }
    child->SetVisible(false);
    return NX_OK;
}

bool LControl::IsDeferCreate(const RCPtr<LControlDescriptor>& descriptor)
{
    bool defer = false;
    ReadBoolParam(descriptor, "DEFER_CREATE", defer);
    return defer;
}

NXRESULT LControl::DeleteChildLater(const RCPtr<LControl>& child)
{
    if (!child || child->mParentRCPtr.Get() != this) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    if (child->IsCaptured())
        child->ReleaseCapture();
    child->SetVisible(false);
    if (NX_FAILED(mPendingDeletes.Add(child)))
        return NX_E_INVALIDARG;
    return NX_OK;
}

bool LControl::IsPendingDelete(const RCPtr<LControl>& child) const
{
    for (uint32_t i = mPendingDeletes.GetCount(); i-- > 0;)
        if (mPendingDeletes.GetAt(i)->Get() == child.Get())
            return true;
    return false;
}

void LControl::ProcessPendingDeletes()
{
    while (mPendingDeletes.GetCount() > 0) {
        RCPtr<LControl> child;
        mPendingDeletes.RemoveAt(0, child);
        const String name = child->mName;
        child->Close();
        if (FindChild(name)) {
            NX_JASSERTFALSE;
        }
    }
}

uint32_t LControl::FindDescendantsByName(const String& name, ControlArray& out) const
{
    out.SetCount(0);
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kCreationOrder);
        if (child->mName == name)
            out.Add(child);
        ControlArray below;
        child->FindDescendantsByName(name, below);
        for (uint32_t j = below.GetCount(); j-- > 0;)
            out.Add(*below.GetAt(j));
    }
    return out.GetCount();
}

uint32_t LControl::CollectDescendants(ControlArray& out) const
{
    out.SetCount(0);
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kCreationOrder);
        out.Add(child);
        ControlArray below;
        child->CollectDescendants(below);
        for (uint32_t j = 0; j < below.GetCount(); ++j)
            out.Add(*below.GetAt(j));
    }
    return out.GetCount();
}

RectT<double> LControl::GetChildrenBounds() const
{
    bool any = false;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kCreationOrder);
        const LLayoutDescriptor& layout = *child->mLayoutDescriptorRCPtr;
        if (layout.mXIsDocked || layout.mYIsDocked)
            continue;
        const RectT<double>& r = child->mRect;
        const double l = LayoutRound(r.x);
        const double t = LayoutRound(r.y);
        const double rr = LayoutRound(r.Right());
        const double b = LayoutRound(r.Bottom());
        if (!any) {
            left = l, top = t, right = rr, bottom = b;
            any = true;
            continue;
        }
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, rr);
        bottom = std::max(bottom, b);
    }
    if (!any)
        return RectT<double>();
    return RectT<double>(left, top, right - left, bottom - top);
}

void LControl::RelayoutChildrenFrom(uint32_t index)
{
    // A child's layout pass may reach its siblings; the count is read afresh.
    for (uint32_t i = index; i < mChildren.GetCount(); ++i) {
        const RCPtr<LControl> child = mChildren.GetAt(i, kCreationOrder);
        child->UpdateLayout();
    }
}

NXRESULT LControl::SwapChildren(uint32_t a, uint32_t b, uint32_t what)
{
    const NXRESULT result = mChildren.Swap(a, b, what);
    if (NX_FAILED(result) || a == b)
        return result;
    RelayoutChildrenFrom(std::min(a, b));
    return result;
}

RCPtr<LControl> LControl::GetEditTarget()
{
    if (IsEditTarget())
        return RCPtr<LControl>(this);
    if (mParentRCPtr)
        return mParentRCPtr->GetEditTarget();
    return RCPtr<LControl>();
}

int LControl::GetIndexOfChild(const RCPtr<LControl>& child, int order) const
{
    return mChildren.IndexOf(child.Get(), order);
}

NXRESULT LControl::Close()
{
    SetVisible(false);
    SetClipToParent(true);
    if (IsCaptured())
        ReleaseCapture();
    if (mParentRCPtr)
        return SetParent(RCPtr<LControl>());
    return SetRootWindow(RCPtr<LRefCountedObject>());
}

// ---------------------------------------------------------------------------
// Layout settings

void LControl::AddFloatingToAncestors(int delta)
{
    for (LControl* c = mParentRCPtr.Get(); c; c = c->mParentRCPtr.Get())
        c->mFloatingDescendantCount += delta;
}

void LControl::BumpParentGeneration()
{
    if (mParentRCPtr)
        mParentRCPtr->mChildren.BumpGeneration();
}



void LControl::SetTabStop(int32_t tabStop)
{
    mLayoutDescriptorRCPtr->mTabStop = tabStop;
    BumpParentGeneration();
}

void LControl::SetDocked(int axis, bool docked)
{
    if (axis != 0 && axis != 1)
        return;
    mLayoutDescriptorRCPtr->SetDocked(axis, docked);
    BumpParentGeneration();
}

NXRESULT LControl::SetClipToParent(bool clip)
{
    if (mLayoutDescriptorRCPtr->mClipToParent == clip)
        return 1;
    AddFloatingToAncestors(clip ? -1 : 1);
    mLayoutDescriptorRCPtr->mClipToParent = clip;
    BumpParentGeneration();
    return NX_OK;
}

} // namespace NX
