#include "ControlBase/RootWindow.h"

#include "ControlBase/ControlFactory.h"
#include "Debug/DebugTracer.h"
#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <chrono>

namespace NX {

namespace {

constexpr const char* kRootSource = "ZEDoruririv/ControlBase/RootWindow";
enum RootLine : int {
    kNoHotKeyManager = 32,
    kNoServicesForFocus = 232,
    kPressPointer = 295,
    kReleasePointer = 340,
    kUnknownKind = 386,
    kUnknownDirection = 500,
    kNullFocus = 622,
    kNullCapture = 649,
    kForeignCapture = 664,
    kTabWhileInactive = 672,
    kEmptyContext = 878,
    kStateChanged = 889,
    kScopeCount = 890,
    kDrawFailed = 909,
};

LRootWindow::ApplicationHooks& Hooks()
{
    static LRootWindow::ApplicationHooks hooks;
    return hooks;
}

bool IsSingleButton(uint32_t button) { return button == 1 || button == 2 || button == 4; }

const char* NameOf(const LControl* control) { return control ? control->GetName().GetCStr() : "Null"; }

bool SameState(const RenderState& a, const RenderState& b)
{
    return a.origin == b.origin && a.clipRect == b.clipRect && a.opacity == b.opacity
        && a.stencilActive == b.stencilActive && a.stencil.Get() == b.stencil.Get();
}

// The collector of floating controls: one for the whole process, reused.
ControlArray& Collector()
{
    static ControlArray collector;
    return collector;
}

} // namespace

void LRootWindow::SetApplicationHooks(const ApplicationHooks& hooks)
{
    Hooks() = hooks;
}

RCPtr<LRootWindow> LRootWindow::Create(const RCPtr<LRenderer>& renderer, IWindowOSServices* services)
{
    RCPtr<LRootWindow> window(new LRootWindow(renderer, services));
    window->SetDistributor(RCPtr<LNotificationDistributor>(window.Get()));
    window->AddContainedReferences(1);
    return window;
}

LRootWindow::LRootWindow(const RCPtr<LRenderer>& renderer, IWindowOSServices* services)
    : mRendererRCPtr(renderer), mOSServices(services), mKeyQueue(&mKeyQueueMutex)
{
    mHotKeyManagerRCPtr = new LGlobalHotKeyManager(RCPtr<LNotificationReceiver>(GetPostingReceiver().Get()));
    if (!mHotKeyManagerRCPtr)
        LogAssertion(kRootSource, kNoHotKeyManager);
}

LRootWindow::~LRootWindow()
{
    mHotKeyManagerRCPtr = RCPtr<LGlobalHotKeyManager>();
    mCurFocusedControlRCPtr = RCPtr<LControl>();
    mHoverControlRCPtr = RCPtr<LControl>();
    mCaptureControlRCPtr = RCPtr<LControl>();
    mRootControlRCPtr = RCPtr<LControl>();
    mRendererRCPtr = RCPtr<LRenderer>();
}

NXRESULT LRootWindow::RemoveContainedReferences()
{
    mReleasing = true;
    RemoveAllClients();
    mOSServices = nullptr;
    SetRootControlByName(String());
    mToolTipControlRCPtr = RCPtr<LControl>();
    mLastFocusedControlRCPtr = RCPtr<LControl>();
    Shutdown();
    AddContainedReferences(-1);
    return LRefCountedObject::RemoveContainedReferences();
}

// ---- Root control ----------------------------------------------------------

NXRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control)
{
    mCurFocusedControlRCPtr = RCPtr<LControl>();
    mLastFocusedControlRCPtr = RCPtr<LControl>();
    mHoverControlRCPtr = RCPtr<LControl>();
    mCaptureControlRCPtr = RCPtr<LControl>();
    if (mRootControlRCPtr) {
        AddContainedReferences(-1);
        const RCPtr<LControl> old = mRootControlRCPtr;
        mRootControlRCPtr = RCPtr<LControl>();
        old->Close();
        if (mHotKeyManagerRCPtr)
            mHotKeyManagerRCPtr->GetTable().clear();
    }
    if (!control)
        return NX_OK;

    mRootControlRCPtr = control;
    if (mHotKeyManagerRCPtr) {
        if (const RCPtr<LStringTable> table = control->GetStringTable()) {
            StringTableEntries entries;
            for (const auto& [key, text] : table->GetMap())
                entries.Insert(entries.GetCount(), StringTableEntry{String(key.c_str()), String(text.c_str())});
            LoadHotKeysFromStringTable(mHotKeyManagerRCPtr->GetTable(), &entries, String("GHK"));
        }
    }
    if (!control->GetRootWindow())
        control->SetRootWindow(RCPtr<LRefCountedObject>(static_cast<LNotificationDistributor*>(this)));
    SetWindowTitle(control->GetText());
    // The root control covers the client area, whatever its skin says.
    for (int axis = 0; axis < 2; ++axis) {
        LPositionRule position;
        LSizeRule size;
        control->GetLayoutAxis(axis, position, size);
        position.mAnchor = 0.0f;
        position.mKind = 1;
        position.mRel = 0.0f;
        position.mAbs = 0.0;
        size.mKind = 1;
        size.mRel = 1.0f;
        size.mAbs = 0.0;
        control->SetLayoutAxis(axis, position, size);
    }
    if (!mCurFocusedControlRCPtr) {
        if (!mOSServices)
            LogAssertion(kRootSource, kNoServicesForFocus);
        else if (mOSServices->HasFocus())
            control->SetFocus(true);
        else
            mOSServices->SetFocus();
    }
    AddContainedReferences(1);
    InvalidateAll();
    return NX_OK;
}

void LRootWindow::SetOSServices(IWindowOSServices* services)
{
    mOSServices = services;
    if (mRootControlRCPtr)
        SetWindowTitle(mRootControlRCPtr->GetText());
}

void LRootWindow::SetWindowTitle(const String& title)
{
    // The window keeps no title of its own: the OS window holds it.
    if (mOSServices)
        mOSServices->SetWindowText(title);
}

NXRESULT LRootWindow::SetRootControlByName(const String& name)
{
    if (name.IsEmpty())
        return SetRootControl(RCPtr<LControl>());
    return SetRootControl(LControlFactory::Get().CreateControl(
        name, RCPtr<LRefCountedObject>(static_cast<LNotificationDistributor*>(this))));
}

// ---- Event pump and close --------------------------------------------------

int LRootWindow::ProcessEvents(int idle)
{
    while (mKeyQueue.GetCount() > 0)
        DispatchKey(mKeyQueue.Pop());
    const int result = ProcessQueue(idle != 0) ? 1 : 0;
    if (mClosePending && mOSServices) {
        mClosePending = false;
        mOSServices->CloseWindow(mCloseResult);
    }
    return result;
}

NXRESULT LRootWindow::RequestClose(int32_t result)
{
    if (!mOSServices)
        return NX_E_FAIL;
    mCloseResult = result;
    mClosePending = true;
    return NX_OK;
}

// ---- Geometry ---------------------------------------------------------------

bool LRootWindow::IsActive() const
{
    return mOSServices && mOSServices->IsActive();
}

RectT<int> LRootWindow::GetBounds()
{
    if (mOSServices) {
        const RectT<int> client = mOSServices->GetClientRect();
        const PointT<int> origin = mOSServices->ClientToScreen(PointT<int>(0, 0));
        mBounds = RectT<int>(origin.x, origin.y, client.width, client.height);
    }
    return mBounds;
}

SizeT<int> LRootWindow::GetClientSize()
{
    const RectT<int> bounds = GetBounds();
    return SizeT<int>(bounds.width, bounds.height);
}

IntPoint LRootWindow::GetLayoutClientSize() const
{
    return IntPoint{mBounds.width, mBounds.height};
}

void LRootWindow::SetBounds(const RectT<int>& rect)
{
    if (!mOSServices || rect == GetBounds())
        return;
    mOSServices->MoveWindow(rect);
    if (mRootControlRCPtr) {
        const RectT<double>& r = mRootControlRCPtr->GetRect();
        mRootControlRCPtr->InvalidateRect(RectT<double>(0.0, 0.0, r.width, r.height),
                                          mRootControlRCPtr->GetLayoutDescriptor()->mClipToParent);
    }
}

void LRootWindow::OnResized(const SizeT<int>& size)
{
    mBounds.width = size.width;
    mBounds.height = size.height;
    if (mRootControlRCPtr)
        mRootControlRCPtr->OnParentResized(SizeT<int32_t>(size.width, size.height));
}

bool LRootWindow::ConstrainSize(SizeT<int>& size)
{
    SizeT<int> result = size;
    if (mRootControlRCPtr) {
        PointT<double> position;
        SizeT<double> proposed(size.width, size.height);
        if (NX_FAILED(mRootControlRCPtr->ApplyMinSize(position, proposed)))
            LogAssertion(kRootSource, 132);
        if (NX_FAILED(mRootControlRCPtr->ApplyMaxSize(position, proposed)))
            LogAssertion(kRootSource, 133);
        result = SizeT<int>(MathUtils::RoundToInt(proposed.width), MathUtils::RoundToInt(proposed.height));
    }
    result.width = std::max(result.width, 1);
    result.height = std::max(result.height, 1);
    const bool changed = result.width != size.width || result.height != size.height;
    size = result;
    return changed;
}

NXRESULT LRootWindow::Activate()
{
    if (IsActive())
        return 1;
    if (!mOSServices)
        return NX_E_FAIL;
    mOSServices->Activate();
    return NX_OK;
}

void LRootWindow::PrepareForSkinChange()
{
    SetHoverControl(RCPtr<LControl>());
    if (mRootControlRCPtr) {
        mRootControlRCPtr->SetFocus(true);
        mRootControlRCPtr->ReleaseFocus();
    }
}

void LRootWindow::RestoreFocusAfterSkinChange()
{
    if (!mCurFocusedControlRCPtr && mLastFocusedControlRCPtr) {
        const RCPtr<LControl> top = mLastFocusedControlRCPtr->GetRootControl();
        if (top && top->GetRootWindow().Get() == static_cast<LNotificationDistributor*>(this)) {
            mLastFocusedControlRCPtr->SetFocus(true);
            return;
        }
    }
    if (mRootControlRCPtr)
        mRootControlRCPtr->SetFocus(true);
}

// ---- Input ------------------------------------------------------------------

IntPoint LRootWindow::LocalTo(const LControl& control, const IntPoint& point) const
{
    const PointT<double> origin = control.GetGlobalOrigin();
    const RectT<double>& rootRect = mRootControlRCPtr ? mRootControlRCPtr->GetRect() : RectT<double>();
    return IntPoint{point.x - MathUtils::RoundToInt(origin.x + rootRect.x),
                    point.y - MathUtils::RoundToInt(origin.y + rootRect.y)};
}

RCPtr<LControl> LRootWindow::ControlFromPoint(const IntPoint& point, IntPoint& localPoint, bool updateHover)
{
    localPoint = IntPoint{};
    if (!mRootControlRCPtr)
        return RCPtr<LControl>();
    const RectT<double>& rect = mRootControlRCPtr->GetRect();
    const PointT<int32_t> inRoot(point.x - MathUtils::RoundToInt(rect.x), point.y - MathUtils::RoundToInt(rect.y));
    PointT<int32_t> local;
    int32_t priority = INT32_MIN;
    RCPtr<LControl> result = mRootControlRCPtr->HitTest(inRoot, true, local, priority);
    localPoint = IntPoint{local.x, local.y};
    if (updateHover)
        SetHoverControl(result);
    return result;
}

void LRootWindow::HideToolTip()
{
    if (mToolTipControlRCPtr)
        mToolTipControlRCPtr->ShowToolTip(false);
}

void LRootWindow::OnMouseButton(int kind, uint32_t button, uint32_t modifiers, const IntPoint& point,
                                uint32_t pointerIndex)
{
    if (!IsActive())
        return;
    const IntPoint current = GetMousePosition();
    if (!(current == point))
        OnMouseMove(point, modifiers, pointerIndex);
    HideToolTip();
    if (kind == 1) {
        if (pointerIndex < 10)
            mPointerButtons[pointerIndex] &= ~button;
        else
            LogAssertion(kRootSource, kReleasePointer);
        if (!mCaptureControlRCPtr)
            return;
        const RCPtr<LControl> target = mCaptureControlRCPtr;
        if (!IsSingleButton(button))
            return;
        const bool doubleClick = (mDoubleClickButtons & button) != 0;
        mDoubleClickButtons &= ~button;
        const RCPtr<LMouseButtonParam> param(new LMouseButtonParam(static_cast<int32_t>(button), LocalTo(*target, point),
                                                                   modifiers, doubleClick, GetMouseButtons(),
                                                                   pointerIndex));
        target->ProcessMouseUp(param);
        return;
    }
    if (kind != 0 && kind != 2)
        LogAssertion(kRootSource, kUnknownKind);
    const bool doubleClick = kind != 0;
    if (!doubleClick) {
        if (pointerIndex < 10)
            mPointerButtons[pointerIndex] |= button;
        else
            LogAssertion(kRootSource, kPressPointer);
    }
    RCPtr<LControl> target;
    IntPoint local;
    if (mCaptureControlRCPtr) {
        target = mCaptureControlRCPtr;
        local = LocalTo(*target, point);
    } else {
        target = ControlFromPoint(point, local, true);
    }
    if (!target || !IsSingleButton(button))
        return;
    const RCPtr<LMouseButtonParam> param(new LMouseButtonParam(static_cast<int32_t>(button), local, modifiers,
                                                               doubleClick, GetMouseButtons(), pointerIndex));
    if (doubleClick)
        mDoubleClickButtons |= button;
    else
        mDoubleClickButtons &= ~button;
    target->ProcessMouseDown(param);
}

void LRootWindow::OnMouseMove(const IntPoint& point, uint32_t modifiers, uint32_t pointerIndex)
{
    if (!IsActive())
        return;
    GetDebugTracer().Trace(6, "location - %d, %d - ", point.x, point.y);
    if (mCaptureControlRCPtr) {
        IntPoint ignored;
        ControlFromPoint(point, ignored, true);
        const RCPtr<LControl> target = mCaptureControlRCPtr;
        if (!target)
            return;
        target->ProcessMouseMove(RCPtr<LPointWithModifiersParam>(
            new LPointWithModifiersParam(LocalTo(*target, point), modifiers, pointerIndex)));
        return;
    }
    IntPoint local;
    const RCPtr<LControl> target = ControlFromPoint(point, local, true);
    if (target)
        target->ProcessMouseMove(
            RCPtr<LPointWithModifiersParam>(new LPointWithModifiersParam(local, modifiers, pointerIndex)));
}

void LRootWindow::OnMouseWheel(const IntPoint& point, uint32_t modifiers, uint32_t direction)
{
    if (!IsActive())
        return;
    HideToolTip();
    RCPtr<LControl> target = mCaptureControlRCPtr;
    if (!target) {
        IntPoint ignored;
        target = ControlFromPoint(point, ignored, true);
    }
    if (!target)
        return;
    const RCPtr<LMouseWheelParam> param(new LMouseWheelParam(point, modifiers, static_cast<int32_t>(direction)));
    if (direction <= 1) {
        if (target->ProcessVerticalWheel(param) == 1 && mCurFocusedControlRCPtr)
            mCurFocusedControlRCPtr->ProcessVerticalWheel(param);
        return;
    }
    if (direction != 2 && direction != 3)
        LogAssertion(kRootSource, kUnknownDirection);
    if (target->ProcessHorizontalWheel(param) == 1 && mCurFocusedControlRCPtr)
        mCurFocusedControlRCPtr->ProcessHorizontalWheel(param);
}

void LRootWindow::DispatchKey(const RCPtr<LKeyParam>& key)
{
    HideToolTip();
    if (const RCPtr<LControl> focused = mCurFocusedControlRCPtr)
        focused->DispatchKey(key);
}

void LRootWindow::PostKey(const RCPtr<LKeyParam>& key)
{
    mKeyQueue.Push(key);
}

NXRESULT LRootWindow::SetHoverControl(const RCPtr<LControl>& control)
{
    RCPtr<LControl> candidate = control;
    if (mCaptureControlRCPtr && candidate.Get() != mCaptureControlRCPtr.Get())
        candidate = RCPtr<LControl>();
    if (candidate.Get() == mHoverControlRCPtr.Get())
        return NX_OK;

    RCPtr<LControl> tip;
    if (candidate && candidate.Get() != mCaptureControlRCPtr.Get()) {
        RCPtr<LControl> source = candidate;
        while (source->GetToolTipText().IsEmpty() && source->UsesParentToolTip()) {
            if (!source->GetParent()) {
                LogAssertion("ZEDoruririv/ControlBase/Control.h", 1484);
                break;
            }
            source = source->GetParent();
        }
        if (!source->GetToolTipText().IsEmpty())
            tip = source;
    }
    if (tip.Get() != mToolTipControlRCPtr.Get()) {
        HideToolTip();
        mToolTipControlRCPtr = tip;
        if (tip)
            tip->ShowToolTip(true);
    }
    if (const RCPtr<LControl> old = mHoverControlRCPtr) {
        if (old->GetParent() || old->GetRootWindow())
            old->OnMouseLeave();
    }
    mHoverControlRCPtr = candidate;
    if (candidate)
        candidate->OnMouseEnter();
    return NX_OK;
}

NXRESULT LRootWindow::SetCaptureControl(const RCPtr<LControl>& control)
{
    if (!control) {
        LogAssertion(kRootSource, kNullCapture);
        return NX_E_INVALIDARG;
    }
    // A control capturing again keeps its own capture state.
    if (mCaptureControlRCPtr && mCaptureControlRCPtr.Get() != control.Get()) {
        const RCPtr<LControl> previous = mCaptureControlRCPtr;
        if (previous->IsCaptured())
            previous->ReleaseCapture();
    }
    mCaptureControlRCPtr = control;
    return NX_OK;
}

NXRESULT LRootWindow::ReleaseCaptureControl(const RCPtr<LControl>& control)
{
    if (control.Get() != mCaptureControlRCPtr.Get())
        LogAssertion(kRootSource, kForeignCapture);
    mCaptureControlRCPtr = RCPtr<LControl>();
    return NX_OK;
}

void LRootWindow::OnControlCaptured(LControl* control)
{
    SetCaptureControl(RCPtr<LControl>(control));
}

NXRESULT LRootWindow::OnControlReleasedCapture(LControl* control)
{
    return ReleaseCaptureControl(RCPtr<LControl>(control));
}

void LRootWindow::SetFocusedControl(LControl* control)
{
    if (!control)
        LogAssertion(kRootSource, kNullFocus);
    mCurFocusedControlRCPtr = RCPtr<LControl>(control);
}

void LRootWindow::OnControlUnfocused(LControl* control)
{
    if (control != mCurFocusedControlRCPtr.Get())
        GetDebugTracer().Trace(1, "LRootWindow::OnControlUnfocused: passed control: %s  mCurFocusedControlRCPtr: %s",
                               NameOf(control), NameOf(mCurFocusedControlRCPtr.Get()));
    mLastFocusedControlRCPtr = mCurFocusedControlRCPtr;
    mCurFocusedControlRCPtr = RCPtr<LControl>();
}

void LRootWindow::MoveFocusToNextRootWindow(const RCPtr<LKeyParam>& key)
{
    if (!IsActive()) {
        LogAssertion(kRootSource, kTabWhileInactive);
        return;
    }
    if (mOSServices && mOSServices->IsModal())
        return;
    const bool backward = key && (key->mKey.code & kKeyShiftBit) != 0;
    if (Hooks().activateNext && Hooks().activateNext(this, backward))
        return;
    if (mRootControlRCPtr) {
        mRootControlRCPtr->ReleaseFocus();
        mRootControlRCPtr->SetFocus(!backward);
    }
}

NXRESULT LRootWindow::ProcessTabKey(const RCPtr<LKeyParam>& param)
{
    MoveFocusToNextRootWindow(param);
    return NX_OK;
}

NXRESULT LRootWindow::ProcessHotKey(const RCPtr<LKeyParam>& param)
{
    if (!param)
        return 1;
    if (mHotKeyManagerRCPtr && mHotKeyManagerRCPtr->HandleKey(param->mKey) == 0)
        return NX_OK;
    return Hooks().hotKey ? Hooks().hotKey(param) : 1;
}

String LRootWindow::SetCursor(const String& cursor)
{
    const String old = mCursor;
    if (!mOSServices)
        return String();
    mCursor = cursor.IsEmpty() ? String("UI_CURSOR_ARROW") : cursor;
    return old;
}

void LRootWindow::RedoHitTest()
{
    IntPoint ignored;
    ControlFromPoint(GetMousePosition(), ignored, true);
}

uint64_t LRootWindow::GetApplicationTimeMs() const
{
    if (Hooks().now)
        return Hooks().now();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

RCPtr<LControl> LRootWindow::HitTestAt(const IntPoint& point)
{
    IntPoint ignored;
    return ControlFromPoint(point, ignored, false);
}

IntPoint LRootWindow::GetMousePosition() const
{
    if (!mOSServices)
        return IntPoint{};
    if (IsActive()) {
        const PointT<int> p = mOSServices->GetCursorPos();
        return IntPoint{p.x, p.y};
    }
    const PointT<int> screen = Hooks().screenPointer ? Hooks().screenPointer() : PointT<int>();
    const PointT<int> p = mOSServices->ScreenToClient(screen);
    return IntPoint{p.x, p.y};
}

uint32_t LRootWindow::GetMouseButtons() const
{
    if (!mOSServices)
        return 0;
    if (IsActive())
        return static_cast<uint32_t>(mOSServices->GetMouseButtons());
    return Hooks().buttonsHeld ? Hooks().buttonsHeld() : 0;
}

uint32_t LRootWindow::GetModifierKeys() const
{
    if (!Hooks().isKeyDown)
        return 0;
    uint32_t keys = 0;
    if (Hooks().isKeyDown(0x11))
        keys |= 1;
    if (Hooks().isKeyDown(0x10))
        keys |= 8;
    if (Hooks().isKeyDown(0x12))
        keys |= 0x40;
    return keys;
}

int32_t LRootWindow::GetPressedPointerCount(uint32_t buttons) const
{
    int32_t count = 0;
    for (uint32_t held : mPointerButtons)
        if ((held & buttons) == buttons)
            ++count;
    return count;
}

// ---- Invalidation and redraw -----------------------------------------------

void LRootWindow::InvalidateRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const SizeT<int> client = GetClientSize();
    const int32_t left = std::max(x, 0);
    const int32_t top = std::max(y, 0);
    const int32_t right = std::min(x + width, client.width);
    const int32_t bottom = std::min(y + height, client.height);
    if (right - left <= 0 || bottom - top <= 0)
        return;
    {
        MutexLock lock(mDirtyRegionMutex);
        mDirtyRegion.AddRect(left, top, right, bottom);
    }
    if (mOSServices)
        mOSServices->InvalidateRect(RectT<int>(left, top, right - left, bottom - top));
}

void LRootWindow::InvalidateRect(const IntPoint& origin, const IntPoint& size)
{
    InvalidateRect(origin.x, origin.y, size.x, size.y);
}

void LRootWindow::InvalidateAll()
{
    const SizeT<int> client = GetClientSize();
    InvalidateRect(0, 0, client.width, client.height);
}

void LRootWindow::TakeDirtyRegion(RgnLight& out)
{
    if (mInvalidateAllPending) {
        InvalidateAll();
        mInvalidateAllPending = false;
    }
    MutexLock lock(mDirtyRegionMutex);
    out.Clear();
    out.CopyFrom(mDirtyRegion);
    mDirtyRegion.Clear();
}

void LRootWindow::Draw(const RgnLight& region)
{
    if (!mRootControlRCPtr || region.IsEmpty() || !mRendererRCPtr)
        return;
    LRenderContextInfo* context = mRendererRCPtr->GetCurrentContext();
    if (!context)
        return;
    // A paint that arrives while a pass draws turns into a later repaint.
    if (!context->stateStack.empty()) {
        if (mOSServices)
            mOSServices->Invalidate();
        return;
    }
    RgnLight::Rect box;
    region.GetBounds(box);
    RectT<double> clip = mRootControlRCPtr->GetRect();
    IntersectRect(clip, clip, RectT<double>(box.left, box.top, box.right - box.left, box.bottom - box.top));
    if (!(context->bounds.width > 2.220446049250313e-16) || !(context->bounds.height > 2.220446049250313e-16))
        LogAssertion(kRootSource, kEmptyContext);
    const SizeT<int> client = GetClientSize();
    {
        PushClip scope(mRendererRCPtr, RectT<double>(0.0, 0.0, client.width, client.height), clip, RCPtr<LStencil>(),
                       false);
        const RenderState before = context->state;
        DrawControlTree(mRootControlRCPtr, region, false);
        if (!SameState(before, context->state))
            LogAssertion(kRootSource, kStateChanged);
        if (context->stateStack.size() != 1)
            LogAssertion(kRootSource, kScopeCount);
    }
}

void LRootWindow::DrawControlTree(const RCPtr<LControl>& control, const RgnLight& region, bool asFloating)
{
    ControlArray& collector = Collector();
    collector.SetCount(0);
    if (NX_FAILED(control->Draw(mRendererRCPtr, region, collector, asFloating)))
        LogAssertion(kRootSource, kDrawFailed);
    const uint32_t count = collector.GetCount();
    if (count == 1) {
        const RCPtr<LControl> only = *collector.GetAt(0);
        DrawFloating(only, region);
    } else if (count > 1) {
        std::vector<RCPtr<LControl>> sorted;
        sorted.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            sorted.push_back(*collector.GetAt(i));
        std::stable_sort(sorted.begin(), sorted.end(), [](const RCPtr<LControl>& a, const RCPtr<LControl>& b) {
            return a->GetLayoutDescriptor()->mZOrder < b->GetLayoutDescriptor()->mZOrder;
        });
        for (const RCPtr<LControl>& floating : sorted)
            DrawFloating(floating, region);
    }
    collector.SetCount(0);
}

void LRootWindow::DrawFloating(const RCPtr<LControl>& control, const RgnLight& region)
{
    const RCPtr<LControl>& parent = control->GetParent();
    PointT<double> origin;
    if (parent) {
        const PointT<double> parentOrigin = parent->GetGlobalOrigin();
        const RectT<double>& rootRect = mRootControlRCPtr->GetRect();
        const RectT<double> client = parent->GetLookRect(-1);
        origin = PointT<double>(MathUtils::Round(parentOrigin.x + rootRect.x) + MathUtils::Round(client.x)
                                    - parent->GetScrollOffset().x,
                                MathUtils::Round(parentOrigin.y + rootRect.y) + MathUtils::Round(client.y)
                                    - parent->GetScrollOffset().y);
    }
    const RectT<double>& rect = control->GetRect();
    PushClip scope(mRendererRCPtr, RectT<double>(origin.x, origin.y, 0.0, 0.0),
                   rect, RCPtr<LStencil>(), false);
    DrawControlTree(control, region, true);
}

} // namespace NX
