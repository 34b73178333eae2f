#pragma once
// NX::LControl, the node every widget and view of Tessarin is built on.
//
// A parent owns its children through its child list and each child holds its
// parent: every such back reference counts as a contained reference of the
// parent, so when only those remain, RemoveContainedReferences takes the
// tree apart and ordinary counting frees it. Controls live on the message
// thread and take no locks of their own.

#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/Look.h"
#include "ControlBase/MenuDescriptor.h"
#include "ControlBase/NotificationParams.h"
#include "ControlBase/ControlRootLink.h"
#include "Debug/Assert.h"
#include "Debug/Exception.h"
#include "Notification/NotificationHandler.h"
#include "System/HotKeys.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/RCPtrArray.h"

#include <vector>

namespace NX {

class LControl;
class LKeyParam;
class LMouseWheelParam;
class LRenderer;
class LRenderContextInfo;
using ControlArray = RCPtrArray<LControl, 1u, 0u>;

class LControl : public virtual LNotificationClient, public virtual LNotificationDistributor {
public:
    enum ChildOrder { kCreationOrder = 0, kZOrder = 1, kTabOrder = 2 };

    // Bits of the `what` argument of the swaps: which layout settings change
    // places together with the two children.
    enum SwapWhat : uint32_t {
        kSwapZOrder = 1u << 0,
        kSwapTabStop = 1u << 1,
        kSwapSiblingRefs = 1u << 2,
        kSwapVisibility = 1u << 3,
    };

    class ChildControlList {
    public:
        class ZOrderComparer {
        public:
            explicit ZOrderComparer(const ControlArray* children) : mChildren(children) {}
            bool operator()(uint32_t a, uint32_t b) const;

        private:
            const ControlArray* mChildren;
        };
        class TabStopComparer {
        public:
            explicit TabStopComparer(const ControlArray* children) : mChildren(children) {}
            bool operator()(uint32_t a, uint32_t b) const;

        private:
            const ControlArray* mChildren;
        };

        explicit ChildControlList(LControl* owner);
        ChildControlList(const ChildControlList&) = delete;
        ChildControlList& operator=(const ChildControlList&) = delete;

        NXRESULT Add(const RCPtr<LControl>& child);
        // The index the child had, or -1 when it is not in the list.
        int Remove(const RCPtr<LControl>& child);
        // True when the list was already empty.
        bool RemoveAll();
        void DetachAll(ControlArray& out);
        NXRESULT Rename(const RCPtr<LControl>& child, const String& newName);
        NXRESULT Swap(uint32_t a, uint32_t b, uint32_t what);

        // Throws a runtime error for an index past the end or an unknown order.
        RCPtr<LControl>& GetAt(uint32_t index, int order);
        const RCPtr<LControl>& GetAt(uint32_t index, int order) const;
        uint32_t GetCount() const { return mChildren.GetCount(); }
        int IndexOf(const LControl* child, int order) const;

        void BumpGeneration() { ++mGeneration; }
        int32_t GetGeneration() const { return mGeneration; }

    private:
        void SortIfNeeded() const;

        ZOrderComparer mZOrderComparer;
        TabStopComparer mTabStopComparer;
        ControlArray mChildren;
        mutable std::vector<uint32_t> mTabOrder;
        mutable std::vector<uint32_t> mZOrder;
        int32_t mGeneration = 1;
        mutable int32_t mSortedGeneration = 0;
        LControl* mOwner;
    };

    // The creation template: a control class T is only ever built through it,
    // so no notification reaches a control before its creation steps ran.
    template <class T>
    static RCPtr<LControl> Create(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
    {
        RCPtr<LControl> control(new T(parent, descriptor ? descriptor->mName : String()));
        control->RunCreationSteps(descriptor);
        return control;
    }

    LControl(const RCPtr<LControl>& parent, const String& name);
    ~LControl() override;

    // Creation steps.
    virtual NXRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    virtual NXRESULT CreateChildren(const RCPtr<LControlDescriptor>& descriptor);
    virtual NXRESULT OnCreate();
    virtual NXRESULT ProcessCreateParams();
    virtual NXRESULT OnDescriptorApplied() { return NX_OK; }
    virtual NXRESULT AttachChild(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor);
    bool IsCreated() const { return mCreated; }

    // Notifications.
    NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                      const ConstRCPtr<LNotification>& notification) override;
    virtual NXRESULT RemoveNotificationHandler(const RCPtr<LNotificationDistributor>& sender, const char* name);
    int SendNotification(const char* name, const RCPtr<LRefCountedObject>& parameter = RCPtr<LRefCountedObject>());
    using LNotificationDistributor::SendNotification;
    const RCPtr<LNotificationHandler<LControl>>& GetNotificationHandler() const { return mNotificationHandlerRCPtr; }

    NXRESULT RemoveContainedReferences() override;

    // Tree.
    NXRESULT SetParent(const RCPtr<LControl>& parent);
    const RCPtr<LControl>& GetParent() const { return mParentRCPtr; }
    // Only for a control without a parent.
    NXRESULT SetRootWindow(const RCPtr<LRefCountedObject>& window);
    const RCPtr<LRefCountedObject>& GetRootWindow() const { return mRootWindowRCPtr; }
    RCPtr<LControl> GetRootControl();
    bool IsDescendantOf(const LControl* control) const;
    const RCPtr<LControl>& FindChild(const String& name) const;
    const RCPtr<LControl>& FindOrCreateChild(const String& name);
    RCPtr<LControl> ShowChild(const String& name);
    NXRESULT HideChild(const String& name);
    static bool IsDeferCreate(const RCPtr<LControlDescriptor>& descriptor);
    NXRESULT DeleteChildLater(const RCPtr<LControl>& child);
    bool IsPendingDelete(const RCPtr<LControl>& child) const;
    void ProcessPendingDeletes();
    uint32_t FindDescendantsByName(const String& name, ControlArray& out) const;
    // The union of the whole-pixel rectangles of the children docked on no
    // axis; empty when there are none.
    RectT<double> GetChildrenBounds() const;
    void RelayoutChildrenFrom(uint32_t index);
    uint32_t CollectDescendants(ControlArray& out) const;
    NXRESULT SwapChildren(uint32_t a, uint32_t b, uint32_t what);
    int GetIndexOfChild(const RCPtr<LControl>& child, int order) const;
    ChildControlList& GetChildren() { return mChildren; }
    const ChildControlList& GetChildren() const { return mChildren; }
    virtual NXRESULT Close();
    virtual void OnChildRemoved(const RCPtr<LControl>& /*child*/, int /*index*/) {}

    // Layout settings that decide the child orders; each change re-sorts the
    // parent's orders on their next read.
    // 1 when unchanged.
    NXRESULT SetZOrder(int32_t zOrder);
    // Above (below) every sibling; 1 without a parent. A sibling group that
    // reached the end of the int32 range is renumbered first.
    NXRESULT BringToFront();
    NXRESULT SendToBack();
    // Run-time changes of the layout rules; each setter lays the control out
    // and answers 0 when the rules read back as asked, else non-zero.
    NXRESULT GetLayoutAxis(int axis, LPositionRule& position, LSizeRule& size) const;
    NXRESULT SetLayoutAxis(int axis, const LPositionRule& position, const LSizeRule& size);
    NXRESULT SetLayoutPosition(const LPositionRule& xPosition, const LSizeRule& xSize, const LPositionRule& yPosition,
                               const LSizeRule& ySize);
    NXRESULT GetMinMaxSize(int axis, LMinMaxRule& minimum, LMinMaxRule& maximum) const;
    NXRESULT SetMinMaxSize(int axis, const LMinMaxRule& minimum, const LMinMaxRule& maximum);
    // The size the minimum rules alone give (the size rules set to nothing for the measurement).
    virtual SizeT<double> GetNaturalSize();
    // The absolute maximum sizes; an axis whose maximum does not refer to the control itself gives 0.
    virtual SizeT<double> GetMaxSize() const;
    enum DockKind { kDockedX = 0, kDockedY = 1, kDockedOneAxis = 2, kDockedBoth = 3, kDockedAny = 4 };
    bool IsDocked(int kind) const;
    // The smallest int32 for a control that clips to its parent, else its
    // Z_Order; raised to the Z_Order of every non-clipping ancestor.
    int32_t GetFloatingPriority() const;
    void SetTabStop(int32_t tabStop);
    void SetDocked(int axis, bool docked);
    virtual NXRESULT SetClipToParent(bool clip);
    virtual NXRESULT SetVisible(bool visible);
    bool IsVisible() const { return mLayoutDescriptorRCPtr && mLayoutDescriptorRCPtr->mIsVisible; }
    const RCPtr<LLayoutDescriptor>& GetLayoutDescriptor() const { return mLayoutDescriptorRCPtr; }
    const RCPtr<LControlDescriptor>& GetDescriptor() const { return mDescriptorRCPtr; }
    int32_t GetFloatingDescendantCount() const { return mFloatingDescendantCount; }

    // Geometry. The rectangle lies in the parent's content coordinates; the
    // scroll offset is what this control subtracts from its children's.
    const RectT<double>& GetRect() const { return mRect; }
    const PointT<double>& GetScrollOffset() const { return mScrollOffset; }
    // The area the children live in, in this control's own coordinates.
    virtual RectT<double> GetClientRect() const { return RectT<double>(0.0, 0.0, mRect.width, mRect.height); }
    // 1 when the rectangle did not change, 0 when it did, 0x80000008 without a
    // layout descriptor or, for a top-level control, without a root window.
    NXRESULT UpdateLayout();
    // 1 when unchanged; else stores it, lays out the children after a size
    // change and the later siblings, and tells the parent.
    NXRESULT SetRect(const PointT<double>& position, const SizeT<double>& size);
    virtual NXRESULT OnParentResized(const SizeT<int32_t>& size);
    virtual NXRESULT OnChildRectChanged(const RCPtr<LControl>& child);
    // The client rectangle of the look (-1: the one in use); the whole control
    // for a look without a client part, or when there is no look.
    virtual RectT<double> GetLookRect(int index = -1) const;
    virtual RectT<double> GetViewRect() const
    {
        const RectT<double> look = GetLookRect(-1);
        return RectT<double>(0.0, 0.0, look.width, look.height);
    }
    // The origin in the parent's own coordinates: the rectangle's corner less
    // the parent's scroll offset plus the origin of the parent's look.
    PointT<double> GetPositionInParent() const;
    // Global coordinates are the top-level control's own.
    PointT<double> GetGlobalOrigin() const;
    RectT<double> LocalToGlobal(const RectT<double>& rect) const;
    RectT<double> GlobalToLocal(const RectT<double>& rect) const;
    // From the own coordinates of other into this control's, in place.
    void ConvertPointFrom(const LControl& other, PointT<double>& point) const;
    virtual bool ContainsPoint(const PointT<int32_t>& point) const;

    // Hit testing; points in own coordinates. outPriority carries the best
    // floating priority found so far (the smallest int32 at the start).
    virtual RCPtr<LControl> HitTest(const PointT<int32_t>& point, bool insideClip, PointT<int32_t>& outPoint,
                                    int32_t& outPriority);
    const RCPtr<LControl>& ChildAtPoint(const PointT<int32_t>& point) const;
    // True when no look with a weight above 0 has an opaque pixel there; a
    // control without looks draws nothing, so nothing of it can be hit.
    virtual bool IsTransparentAt(const PointT<int32_t>& point);
    // The look's pixel (ARGB) at a point of the control; 0xFFFFFF without that look.
    virtual uint32_t GetLookPixel(const PointT<int32_t>& point, int index, float weight);
    void SetExcludedFromHitTest(bool excluded) { mExcludedFromHitTest = excluded; }
    // The child a delaying container found under its last hit test.
    const RCPtr<LControl>& GetPressedChild() const { return mPressedChildRCPtr; }

    // Rounds to whole pixels; children docked on an axis follow. Returns the stored offset.
    virtual PointT<double> SetScrollOffset(const PointT<double>& offset);
    virtual NXRESULT OnParentScrolled(const PointT<double>& oldOffset, const PointT<double>& newOffset);
    // The minimum and maximum rules on top of the rectangle calculation.
    NXRESULT ApplyMinSize(PointT<double>& position, SizeT<double>& size);
    NXRESULT ApplyMaxSize(PointT<double>& position, SizeT<double>& size);

    // Value: normalised 0..1, shown through a linear (0) or logarithmic (1) range.
    virtual double SetValue(double value);
    virtual void OnValueChange() {}
    virtual NXRESULT SetValueRange(int32_t scale, double minimum, double maximum);
    double GetValue() const { return mValue; }
    double GetScaledValue() const { return NormalizedToValue(mValue); }
    double NormalizedToValue(double normalized) const;
    double ValueToNormalized(double value) const;
    // 1 when linked (unlinked), 0 when the registration failed, 0x80000003 without a sender.
    NXRESULT LinkValue(const RCPtr<LNotificationDistributor>& sender, const char* notificationName);
    NXRESULT UnlinkValue(const RCPtr<LNotificationDistributor>& sender, const char* notificationName);
    NotificationHandlerResultCode OnLinkedValue(const RCPtr<LNotificationDistributor>& sender,
                                                const ConstRCPtr<LNotification>& notification);

    // Conditions word.
    enum Condition : uint32_t {
        kHasFocus = 0x1,
        kContainsFocus = 0x2,
        kHover = 0x4,
        kCaptured = 0x8,
        kLeftPressed = 0x10,
        kMiddlePressed = 0x20,
        kRightPressed = 0x40,
        kLeftDragging = 0x80,
        kMiddleDragging = 0x100,
        kRightDragging = 0x200,
        kEnabled = 0x400,
        kVisible = 0x800,
        kHoverForNotification = 0x1000,
    };
    static constexpr uint32_t kPressedMask = kLeftPressed | kMiddlePressed | kRightPressed;
    static constexpr uint32_t kDraggingMask = kLeftDragging | kMiddleDragging | kRightDragging;
    uint32_t GetConditions() const;
    void UpdateConditions();
    virtual void ProcessConditionChange(const RCPtr<LConditionsParam>& /*param*/) {}
    void SetForcedHover(bool forced);
    bool IsEnabled(bool checkParents) const;
    bool IsVisible(bool checkParents) const;
    bool IsInputEnabled() const { return IsVisible(true) && IsEnabled(true); }
    virtual void SetEnabled(bool enabled);
    bool IsHovered() const { return (mInputFlags & kHover) != 0; }
    bool IsCaptured() const { return (mInputFlags & kCaptured) != 0; }

    // Focus.
    bool IsNotFocusable() const { return mNotFocusable; }
    bool IsNotFocusable(bool checkParents) const;
    virtual NXRESULT SetNotFocusable(bool notFocusable);
    // A focus-isolated control ends the not-focusable walk of its descendants.
    void SetFocusIsolated(bool isolated) { mFocusIsolated = isolated; }
    virtual bool HasFocusableChild();
    bool CanFocusSelf();
    bool CanFocus() { return CanFocusSelf() || HasFocusableChild(); }
    bool HasFocus() const { return (mInputFlags & kHasFocus) != 0; }
    bool ContainsFocus() const { return (mInputFlags & kContainsFocus) != 0; }
    bool HasOrContainsFocus() const { return (mInputFlags & (kHasFocus | kContainsFocus)) != 0; }
    RCPtr<LControl> GetFocusedChild() const;
    // The next (previous) child in tab order after current whose input is
    // enabled, wrapping round; null when the walk comes back to current.
    virtual RCPtr<LControl> GetNextTabChild(const RCPtr<LControl>& current, bool backward) const;
    RCPtr<LControl> GetFirstFocusableChild() const;
    RCPtr<LControl> GetLastFocusableChild() const;
    virtual NXRESULT SetFocus(bool forward);
    virtual NXRESULT ReleaseFocus();
    NXRESULT SetContainsFocus(const RCPtr<LControl>& child);
    virtual NXRESULT OnChildFocusRequest(const RCPtr<LControl>& child);

    // Pointer input; points in this control's coordinates. 0 handled, 1 not.
    virtual NXRESULT OnMouseEnter();
    virtual NXRESULT OnMouseLeave();
    virtual NXRESULT ProcessMouseMove(const RCPtr<LPointWithModifiersParam>& param);
    virtual NXRESULT ProcessMouseDown(const RCPtr<LMouseButtonParam>& param);
    virtual NXRESULT ProcessMouseUp(const RCPtr<LMouseButtonParam>& param);
    // Button 0 captures without a button, else 1, 2 or 4.
    virtual NXRESULT SetCapture(int32_t button, const IntPoint& point);
    virtual NXRESULT ReleaseCapture();
    NXRESULT ProcessClick(const RCPtr<LMouseButtonParam>& param);
    NXRESULT ProcessLeftClick(const RCPtr<LMouseButtonParam>& param);
    NXRESULT ProcessMiddleClick(const RCPtr<LMouseButtonParam>& param);
    NXRESULT ProcessRightClick(const RCPtr<LMouseButtonParam>& param);
    virtual NXRESULT OnLeftMouseDown(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnMiddleMouseDown(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnRightMouseDown(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnLeftMouseUp(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnMiddleMouseUp(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnRightMouseUp(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnMouseMove(const RCPtr<LPointWithModifiersParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnLeftClick(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnMiddleClick(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    virtual NXRESULT OnRightClick(const RCPtr<LMouseButtonParam>& /*param*/) { return NX_OK; }
    // Context menus. A menu item does what its hot key does: while a menu is
    // set, the control handles each command that the window's or the
    // application's hot-key table knows, and passes it on to that table's client.
    virtual RCPtr<LMenuDescriptor> GetContextMenu() { return mContextMenuRCPtr; }
    NXRESULT SetContextMenu(const RCPtr<LMenuDescriptor>& menu);
    // 0x80000003 without a menu.
    NXRESULT RegisterMenuCommands(const RCPtr<LMenuDescriptor>& menu, bool doRegister);
    NotificationHandlerResultCode OnMenuCommand(const RCPtr<LNotificationDistributor>& sender,
                                                const ConstRCPtr<LNotification>& notification);
    // Opens the menu in a popup made from the skin's "contextMenu"
    // descriptor, as a child of this control; nothing without that descriptor.
    virtual NXRESULT ShowContextMenu(const RCPtr<LMenuDescriptor>& menu);
    virtual void OnContextMenuCreated(const RCPtr<LControl>& /*popup*/) {}
    // The menus of the string table's "CONTEXT_MENU" entries, appended to out.
    NXRESULT GetContextMenuDescriptors(std::vector<RCPtr<LMenuDescriptor>>& out) const;
    // The application's hot-key table, which menu commands fall back on; the application sets it.
    static void SetApplicationHotKeyManager(const RCPtr<LGlobalHotKeyManager>& manager);
    static RCPtr<LGlobalHotKeyManager> GetApplicationHotKeyManager();
    NXRESULT SetDragThreshold(int32_t pixels);
    // An empty cursor is the root window's default.
    void SetCursor(const String& cursor);
    const String& GetCursor() const { return mCursor; }
    // Dragging with a drag mode, set anew for every left press (normally when
    // the left-pressed condition appears): 1 move as a drag-and-drop source,
    // 2 move, 3 move with the parent scrolling near its edges, 4 resize by
    // edges, 5 resize with the parent scrolling, 6 scroll the own content
    // with kinetic scrolling after a flick. Points in own coordinates.
    virtual void OnDragStart();
    virtual void OnDragEnd();
    virtual void ProcessDrag(const IntPoint& point);
    // Re-bases a running drag on the present pointer position and geometry.
    virtual void SaveDragStartGeometry();
    virtual void OnDragMove(const IntPoint& /*point*/) {}
    // May shrink the area, in the parent's content coordinates, the press point may be dragged within.
    virtual void AdjustDragBounds(RectT<double>& /*area*/) {}
    const DoublePoint& GetPressPoint() const { return mPressPoint; }
    const PointT<double>& GetDragPoint() const { return mDragPoint; }
    // Drop targets: the first control from here up that accepts the dragged
    // one, looking behind controls that float over their parents.
    virtual RCPtr<LControl> FindDropTarget(const RCPtr<LControl>& dragged, const IntPoint& point);
    virtual void OnDragEnter(const RCPtr<LControl>& /*dragged*/) {}
    virtual void OnDragOver(const RCPtr<LControl>& /*dragged*/, const IntPoint& /*point*/) {}
    virtual void OnDragLeave(const RCPtr<LControl>& /*dragged*/) {}
    const RCPtr<LControl>& GetDropTarget() const { return mDropTargetRCPtr; }
    // Scroll animations run per axis (0 x, 1 y) in the idle handler; a
    // follower is a control dragged over this one that keeps up with the pointer.
    NXRESULT StartScrollAnimation(int axis, const RCPtr<LControl>& follower, double velocity, double maximum,
                                  double minimum);
    // 1 when the axis was not animated.
    NXRESULT StopScrollAnimation(int axis);
    bool IsScrollAnimated(int axis) const { return (axis == 0 || axis == 1) && mScrollAnimations[axis].mActive; }
    double GetScrollVelocity(int axis) const { return (axis == 0 || axis == 1) ? mScrollAnimations[axis].mVelocity : 0.0; }
    PointT<double> SetScrollOffsetAxis(int axis, double value);
    // Size and move animations at one pixel per millisecond. Growing needs a
    // size rule and a maximum on the control itself, shrinking a size rule
    // and a minimum on it (else 0x80000008); 1 when already running.
    NXRESULT StartGrow(int axis);
    NXRESULT StartShrink(int axis);
    // 0x80000008 while a move runs.
    NXRESULT StartMoveBy(const PointT<double>& delta);
    bool IsResizeAnimated(int axis) const { return (axis == 0 || axis == 1) && (mGrowing[axis] || mShrinking[axis]); }
    bool IsMoveAnimated() const { return mMoving; }
    // Runs at the end of every idle pass.
    virtual void ProcessIdle() {}

    // Invalidation: the dirty part of a control goes up the tree, clipped by
    // every ancestor it clips to, and reaches the root window in top-level
    // coordinates. 1 when nothing was reported.
    NXRESULT Invalidate();
    virtual NXRESULT InvalidateRect(const RectT<double>& rect, bool clip);
    virtual NXRESULT InvalidateGlobalRect(const RectT<double>& globalRect, bool clip, const RectT<double>& localRect);
    // A floating descendant draws outside its ancestors, so it is invalidated on its own.
    void InvalidateFloatingDescendants();
    static uint32_t CollectFloating(const LControl* control, ControlArray& out, bool visibleOnly, bool includeSelf);

    // Idle requests are counted; only the first and the last talk to the root window.
    NXRESULT RequestIdle();
    NXRESULT ReleaseIdle();
    int32_t GetIdleRequestCount() const { return mIdleRequestCount; }
    virtual void ProcessRootWindowAquired();
    virtual NotificationHandlerResultCode OnIdle(const RCPtr<LNotificationDistributor>& sender,
                                                 const ConstRCPtr<LNotification>& notification);
    // The root window interface of this tree; null while it has none.
    IControlRootWindow* FindRootWindow() const;
    bool WantsTab() const { return mWantsTab; }
    bool UsesParentToolTip() const { return mUseParentToolTip; }
    const String& GetName() const { return mName; }
    const String& GetText() const { return mText; }
    // 0 when the text changed, 1 when it was already equal.
    virtual NXRESULT SetText(const String& text);
    // Non-zero when the text changed; the layout follows when asked and a
    // minimum size follows the text.
    NXRESULT ApplyText(const String& text, bool relayout);

    // Fonts. A control inherits its parent's font (the default font at the
    // top) for whatever its skin leaves open: name, style or size.
    const RCPtr<LFont>& GetFont() const { return mFontRCPtr; }
    // 0x80000003 for a null font, 1 when it equals the present one.
    NXRESULT SetFont(const RCPtr<LFont>& font);
    // An empty name, style -1 or a size of 0 or less take the base font's;
    // a relative size is a factor of the base size.
    NXRESULT SetFont(const String& name, int32_t style, bool relative, float size);
    virtual void OnFontChanged() {}
    virtual void OnParentFontChanged();
    void SetFontInheritsFromParent(bool inherits) { mFontInheritsFromParent = inherits; }
    // The font of top-level controls and of controls that do not inherit; the application sets it.
    static void SetDefaultFont(const RCPtr<LFont>& font);
    static RCPtr<LFont> GetDefaultFont();
    virtual String GetToolTipText() const { return mToolTip; }
    void SetToolTipText(const String& text) { mToolTip = text; }
    // The root window shows (hides) the tooltip of the control under the
    // pointer: a child named "toolTip" made from the skin's descriptor of
    // that name; nothing when the skin has none.
    virtual void ShowToolTip(bool show);
    // The factory's table for the parent's class and this name; null when there is none.
    virtual RCPtr<LStringTable> GetStringTable() const { return mStringTableRCPtr; }

    // Base answers of the operations derived controls give a meaning.
    // Asked of the focus owner before another control takes the focus; 0 refuses.
    virtual NXRESULT CanReleaseFocus(bool /*forward*/) { return 1; }
    virtual NXRESULT ProcessKey(const RCPtr<LKeyParam>& /*param*/) { return 1; }
    virtual NXRESULT OnVerticalWheel(const RCPtr<LMouseWheelParam>& /*param*/) { return 1; }
    virtual NXRESULT OnHorizontalWheel(const RCPtr<LMouseWheelParam>& /*param*/) { return 1; }

    // Keys travel from the focused control up the tree: its own hot keys, its
    // ProcessKey, its siblings' hot keys, Tab navigation, then the window's
    // and the application's hot keys.
    virtual void DispatchKey(const RCPtr<LKeyParam>& param);
    NotificationHandlerResultCode OnSiblingKey(const RCPtr<LNotificationDistributor>& sender,
                                               const ConstRCPtr<LNotification>& notification);
    // 0 when a sibling took the key, 1 when none did.
    virtual NXRESULT DispatchSiblingKey(const RCPtr<LKeyParam>& param);
    virtual NXRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& param);
    virtual NXRESULT ProcessTabKey(const RCPtr<LKeyParam>& param);
    static bool IsTabKey(const KeyCode& key);
    bool HasHotKeyFor(const char* name) const;
    Array<KeyCode> GetKeysFor(const char* name) const;
    KeyCode GetFirstKeyFor(const char* name) const;
    const HotKeyTable& GetHotKeys() const { return mHotKeys; }
    // Wheel routing: up the tree, and past a floating control to whatever lies
    // behind it. The result of the control that took it, else 1; -1 without a parameter.
    virtual NXRESULT ProcessVerticalWheel(const RCPtr<LMouseWheelParam>& param);
    virtual NXRESULT ProcessHorizontalWheel(const RCPtr<LMouseWheelParam>& param);
    // May change the root window's rectangle on a skin change; 1 asks for it to be applied.
    virtual NXRESULT OnRootWindowRect(RectT<double>& /*rect*/) { return NX_OK; }

    // Edit commands go to the nearest control, upwards from this one, that is an edit target.
    virtual bool IsEditTarget() const { return false; }
    virtual RCPtr<LControl> GetEditTarget();
    virtual bool CanPerformEdit(int32_t /*kind*/)
    {
        NX_JASSERTFALSE;
        return false;
    }
    // An edit target that does not say how to edit is a programming error.
    virtual NXRESULT PerformEdit(int32_t /*kind*/)
    {
        NX_THROW(std::logic_error, "LControl::PerformEdit must be overridden");
    }
    // 1: not handled here.
    virtual NXRESULT QueryEditCommand(int32_t /*id*/, bool& /*enabled*/) { return 1; }

    // Dragging and dropping: the base control takes no drops and scrolls without bounds.
    virtual NXRESULT SetDragMode(int32_t mode, uint32_t flags)
    {
        mDragMode = mode;
        mDragFlags = flags;
        return NX_OK;
    }
    int32_t GetDragMode() const { return mDragMode; }
    uint32_t GetDragFlags() const { return mDragFlags; }
    int32_t GetDragThreshold() const { return mDragThreshold; }
    virtual bool AcceptsDrop(const RCPtr<LControl>& /*dragged*/) { return false; }
    virtual uint32_t GetDropScrollEdges(const RCPtr<LControl>& /*dragged*/) { return 0; }
    virtual NXRESULT OnDrop(const RCPtr<LControl>& /*dragged*/)
    {
        NX_JASSERTFALSE;
        return NX_E_FAIL;
    }
    // The area a scroll offset may move within.
    virtual RectT<double> GetScrollRange() const
    {
        constexpr double unbounded = 4503599627370496.0; // 2^52: any whole-pixel offset fits
        return RectT<double>(0.0, 0.0, unbounded, unbounded);
    }
    float GetOpacity() const { return mOpacity; }
    void SetOpacity(float opacity);

    // Looks: one per look index with a weight each; every look above weight 0
    // is drawn with its weight as opacity.
    virtual int AddLook(const RCPtr<LLook>& look);
    uint32_t GetLookCount() const { return static_cast<uint32_t>(mLooks.size()); }
    bool HasLook(int index) const;
    float GetLookWeight(int index) const;
    // An index out of range gives the look in use.
    const RCPtr<LLook>& GetLook(int index = -1) const;
    int GetCurrentLookIndex() const;
    NXRESULT SetLookWeight(int index, bool exclusive, float weight);
    virtual NXRESULT SetLook(int index) { return SetLookWeight(index, true, 1.0f); }
    RCPtr<LBitmap> GetLookBitmap(int index) const;
    NXRESULT SetLookClientBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, int index, bool hideClientPart);
    NXRESULT SetAllLooksClientBitmap(const RCPtr<LBitmap>& bitmap, int32_t resizeType, bool hideClientPart);
    // 0x80000008 without a look at the index, 0x80000003 without a part.
    NXRESULT SetLookVisualPart(const RCPtr<LVisualPart>& part, int index);
    // Stencils limit a look's drawing to a region of the control.
    NXRESULT SetLookStencil(int index, const RgnLight& region);
    NXRESULT ClearLookStencil(int index);
    void ClearLookStencils();
    // The target's stencil becomes the control's bounds less the source's stencil.
    NXRESULT SetLookStencilOutside(int target, int source);
    // True when the first line of the text needs more width than the look's text area.
    bool IsTextTruncated() const;
    void SetLooksScrollWithContent(bool scrolls) { mTextScrollsWithContent = scrolls; }

    // Drawing. The region is the dirty area in window coordinates; controls
    // that do not clip to their parent are collected into floating and drawn
    // by the root window afterwards, with asFloating set.
    virtual NXRESULT Draw(const RCPtr<LRenderer>& renderer, const RgnLight& region, ControlArray& floating,
                          bool asFloating);
    virtual void DrawContent(const RCPtr<LRenderer>& /*renderer*/) {}
    virtual void DrawOverlay(const RCPtr<LRenderer>& /*renderer*/) {}
    void DrawChildren(const RCPtr<LRenderer>& renderer, const RgnLight& region, int lookIndex, ControlArray& floating);
    int32_t GetDrawCount() const { return mDrawCount; }

    // Debug aid: with a flag set, the offscreen surface is written as a PNG
    // into folder around one step of each draw. kDumpClear: before and after
    // the dirty parts are cleared; kDumpChildren: before and after the
    // children are drawn into it. Flags 0 or an empty folder write nothing.
    static constexpr uint32_t kDumpClear = 1u;
    static constexpr uint32_t kDumpChildren = 4u;
    void SetOffscreenDebugDump(uint32_t flags, const String& folder);
    const String& GetOffscreenDebugDumpName() const { return mDebugDumpName; }

    // Offscreen rendering caches the drawing of the children in a surface
    // that only redraws what changed. 1 when already in that state;
    // 0x80000008 when the renderer's largest surface is too small or the tree
    // has no renderer.
    NXRESULT SetOffscreen(bool enabled);
    bool IsOffscreen() const { return mOffscreen; }
    // The content area the surface holds, in content coordinates.
    virtual RectT<double> GetOffscreenRect() const;
    virtual void InvalidateOffscreenAll();
    virtual void UpdateOffscreenSurface();
    virtual void ScrollOffscreenSurface(const PointT<double>& oldOffset, const PointT<double>& newOffset);
    virtual void MarkChildAreaDirty(const RCPtr<LControl>& child);
    // rect in content coordinates.
    void AddOffscreenDirty(const RectT<int32_t>& rect, bool invalidate);
    const RgnLight& GetOffscreenDirty() const { return mOffscreenDirty; }
    void SetDockedChildrenDirect(bool direct) { mDockedChildrenDirect = direct; }
    const RCPtr<LConditionsParam>& GetConditionsParam() const { return mConditionsParamRCPtr; }

protected:
    // Reads a create parameter as a boolean: only "true", ignoring case and
    // surrounding blanks, is true.
    static bool ReadBoolParam(const RCPtr<LControlDescriptor>& descriptor, const char* key, bool& value);

    RCPtr<LNotificationHandler<LControl>> mNotificationHandlerRCPtr;
    // Scroll containers hold a press back from their children until it is
    // clear whether it starts a scroll; their hit test remembers the child.
    bool mDelaysChildPress = false;

private:
    struct ScrollAnimation {
        bool mActive = false;
        bool mKinetic = false;
        double mLastTick = 0.0; // seconds
        double mVelocity = 0.0; // pixels per second
        double mMinimum = 0.0;
        double mMaximum = 0.0;
        RCPtr<LControl> mFollower;
    };

    void RunCreationSteps(const RCPtr<LControlDescriptor>& descriptor);
    double ApplicationSeconds() const;
    uint64_t ApplicationMs() const;
    // A release after a flick of the own content keeps it scrolling.
    void NoteRelease(bool wasLeftDragging);
    void StartKineticScroll();
    // True when a flick was still scrolling.
    bool StopKineticScroll();
    void DropChildPressIdle();
    // The font settings of the descriptor's skin: inheritance, name, style and size.
    void ApplySkinFont(const RCPtr<LControlDescriptor>& descriptor);
    void AddFloatingToAncestors(int delta);
    void BumpParentGeneration();
    void LoadHotKeys();
    void BuildLooks(const RCPtr<LControlDescriptor>& descriptor);
    // A minimum size that refers to the control itself, raised so that the
    // current look's text fits (overflow 1 expands, 2 wraps).
    double TextMinimum(int axis, int overflow, const SizeT<double>& size, double minimum);
    void ResizeOffscreenSurface();
    // The visible content rectangle, in content coordinates.
    RectT<int32_t> GetVisibleContentRect() const;
    void TakeOffscreenDirty(RgnLight& out);
    void ClearDirtyRegions(const RCPtr<LRenderer>& renderer, const RgnLight& surfaceRegion);
    void DrawChildrenOffscreen(const RCPtr<LRenderer>& renderer, const RgnLight& surfaceRegion, const RgnLight& region,
                               int lookIndex, ControlArray& floating);
    void BlitOffscreen(const RCPtr<LRenderer>& renderer, const RgnLight& region);
    void DumpOffscreen(uint32_t pass, int stage);
    // One run of DrawChildren: the children of one docking group.
    void DrawChildRun(const RCPtr<LRenderer>& renderer, const RgnLight& region, int lookIndex, ControlArray& floating,
                      bool scrolled, int firstGroup, int lastGroup);
    NXRESULT RouteWheel(const RCPtr<LMouseWheelParam>& param);

    String mName;
    RCPtr<LControlDescriptor> mDescriptorRCPtr;
    RCPtr<LLayoutDescriptor> mLayoutDescriptorRCPtr;
    int32_t mFloatingDescendantCount = 0;
    RCPtr<LConditionsParam> mConditionsParamRCPtr;
    bool mExcludedFromHitTest = false;
    RCPtr<LControl> mPressedChildRCPtr;
    PointT<int32_t> mPressedChildPoint;
    int32_t mPressedChildPriority = 0;
    DoublePoint mPressPoint;
    double mValue = 0.0;
    double mValueMin = 0.0;
    double mValueMax = 0.0;
    int32_t mValueScale = 0;
    uint32_t mInputFlags = 0;
    bool mForcedHover = false;
    bool mFocusIsolated = false;
    String mCursor;
    String mReplacedCursor;
    bool mCursorApplied = false;
    PointT<double> mDragPoint;
    RCPtr<LMouseButtonParam> mLastLeftDownRCPtr;
    uint64_t mLastEventTime = 0;
    uint64_t mPreviousEventTime = 0;
    uint64_t mPressTime = 0;
    int32_t mIdleRequestCount = 0;
    HotKeyTable mHotKeys;
    RCPtr<LControl> mParentRCPtr;
    RCPtr<LRefCountedObject> mRootWindowRCPtr;
    bool mWantsTab = false;
    bool mNotFocusable = true;
    bool mUseParentToolTip = false;
    String mText;
    String mToolTip;
    bool mFontInheritsFromParent = false;
    bool mFontNameInherited = false;
    bool mFontSizeInherited = false;
    bool mFontStyleInherited = false;
    bool mFontSizeIsRelative = false;
    float mFontSizeFactor = 1.0f;
    RCPtr<LFont> mFontRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    RCPtr<LMenuDescriptor> mContextMenuRCPtr;
    int32_t mDragMode = 0;
    uint32_t mDragFlags = 0;
    SizeT<double> mDragStartSize;
    PointT<double> mDragStartParentScroll;
    double mDragStartPosition[2] = {0.0, 0.0};
    double mDragStartSizeAbs[2] = {0.0, 0.0};
    bool mDragClipWasOff = false;
    bool mDragWasDocked[2] = {false, false};
    RCPtr<LControl> mDropTargetRCPtr;
    bool mInDragStep = false;
    ScrollAnimation mScrollAnimations[2];
    double mDragVelocity[2] = {0.0, 0.0};
    double mDeceleration = 1000.0; // pixels per second squared
    uint64_t mReleaseTime = 0;
    bool mGrowing[2] = {false, false};
    bool mShrinking[2] = {false, false};
    uint64_t mSizeAnimationTime[2] = {0, 0};
    bool mMoving = false;
    PointT<double> mMoveTarget;
    PointT<double> mMoveCurrent;
    uint64_t mMoveTime = 0;
    // The idle request that times a press held back from a child.
    bool mChildPressIdle = false;
    int32_t mDragThreshold = 1;
    float mOpacity = 1.0f;
    std::vector<RCPtr<LLook>> mLooks;
    std::vector<float> mLookWeights;
    bool mTextScrollsWithContent = false;
    int32_t mDrawCount = 0;
    uint32_t mDebugDumpFlags = 0;
    String mDebugDumpFolder;
    String mDebugDumpName;
    bool mOffscreen = false;
    bool mDockedChildrenDirect = true;
    RCPtr<LRenderContextInfo> mOffscreenSurfaceRCPtr;
    int32_t mMaxSurfaceWidth = 0;
    int32_t mMaxSurfaceHeight = 0;
    RectT<double> mOffscreenRect;
    RgnLight mOffscreenDirty;
    RgnLight mOffscreenValid;
    bool mScrolling = false;
    bool mOffscreenAllDirty = false;
    RectT<double> mOffscreenRememberedRect;
    bool mCreated = false;
    ControlArray mPendingDeletes;
    ChildControlList mChildren;
    RectT<double> mRect;
    PointT<double> mScrollOffset;
    bool mInSizePropagation = false;
};

// Keeps one control out of hit testing for the length of a scope.
class HitTestExclusion {
public:
    explicit HitTestExclusion(const RCPtr<LControl>& control);
    ~HitTestExclusion();
    HitTestExclusion(const HitTestExclusion&) = delete;
    HitTestExclusion& operator=(const HitTestExclusion&) = delete;

private:
    RCPtr<LControl> mControl;
};

} // namespace NX
