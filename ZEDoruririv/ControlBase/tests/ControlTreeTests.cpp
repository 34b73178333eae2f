#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "Debug/Assert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NX::ConstRCPtr;
using NX::LControl;
using NX::LControlDescriptor;
using NX::LNotification;
using NX::LNotificationDistributor;
using NX::RCPtr;
using NX::String;

std::vector<std::string> gLog;
int gLive = 0;

std::string Name(const LControl& c)
{
    return std::string(c.GetName().GetCStr());
}

// Logs each creation step, so the order of a whole tree's creation shows.
class RecControl : public LControl {
public:
    RecControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name)
    {
        ++gLive;
        gLog.push_back(Name(*this) + ":ctor");
    }
    ~RecControl() override { --gLive; }
    NX::NXRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& d) override
    {
        gLog.push_back(Name(*this) + ":apply");
        return LControl::ApplyDescriptor(d);
    }
    NX::NXRESULT CreateChildren(const RCPtr<LControlDescriptor>& d) override
    {
        gLog.push_back(Name(*this) + ":children");
        return LControl::CreateChildren(d);
    }
    NX::NXRESULT OnCreate() override
    {
        gLog.push_back(Name(*this) + ":create");
        return LControl::OnCreate();
    }
    NX::NXRESULT OnDescriptorApplied() override
    {
        gLog.push_back(Name(*this) + ":applied");
        return LControl::OnDescriptorApplied();
    }
};

RCPtr<LControlDescriptor> Desc(const char* name, std::vector<RCPtr<LControlDescriptor>> subs = {},
                               const char* cls = "Test.Rec")
{
    RCPtr<LControlDescriptor> d(new LControlDescriptor(String(cls), String(name)));
    d->mChildren = std::move(subs);
    return d;
}

class ControlTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        gLive = 0;
        NX::LControlFactory::Get().RegisterCreator("Test.Rec", &LControl::Create<RecControl>);
    }
    void TearDown() override { EXPECT_EQ(gLive, 0) << "a control tree leaked"; }

    static RCPtr<LControl> Make(const RCPtr<LControl>& parent, const char* name)
    {
        return LControl::Create<RecControl>(parent, Desc(name));
    }
    static std::vector<std::string> Names(const LControl& parent, int order)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < parent.GetChildren().GetCount(); ++i)
            names.push_back(Name(*parent.GetChildren().GetAt(i, order)));
        return names;
    }
};

TEST_F(ControlTree, ChildrenAreCreatedCompletelyInsideTheirParentsChildStep)
{
    RCPtr<LControl> root = LControl::Create<RecControl>(nullptr, Desc("root", {Desc("a", {Desc("a1")}), Desc("b")}));
    const std::vector<std::string> expected = {
        "root:ctor", "root:apply", "root:children",
        "a:ctor", "a:apply", "a:children",
        "a1:ctor", "a1:apply", "a1:children", "a1:create", "a1:applied",
        "a:create", "a:applied",
        "b:ctor", "b:apply", "b:children", "b:create", "b:applied",
        "root:create", "root:applied"};
    EXPECT_EQ(gLog, expected);
    EXPECT_TRUE(root->IsCreated());
    EXPECT_EQ(Names(*root, LControl::kCreationOrder), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root->FindChild(String("a"))->GetParent().Get(), root.Get());
}

// Sends itself a ping from its last creation step, before it counts as created.
class EarlyPinger : public LControl {
public:
    EarlyPinger(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) { ++gLive; }
    ~EarlyPinger() override { --gLive; }
    NX::NXRESULT OnCreate() override
    {
        const NX::NXRESULT result = LControl::OnCreate();
        GetNotificationHandler()->AddHandler(
            static_cast<NX::LNotificationHandler<LControl>::Handler>(&EarlyPinger::OnPing), source, "NID_TEST_PING", 0);
        return result;
    }
    NX::NXRESULT OnDescriptorApplied() override
    {
        source->SendNotification(LNotification::Create("NID_TEST_PING"));
        return NX::NX_OK;
    }
    NX::NotificationHandlerResultCode OnPing(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
    {
        ++pings;
        return 1;
    }
    static RCPtr<LNotificationDistributor> source;
    int pings = 0;
};
RCPtr<LNotificationDistributor> EarlyPinger::source;

TEST_F(ControlTree, NotificationsReachAControlOnlyAfterItsCreationFinished)
{
    EarlyPinger::source = new LNotificationDistributor;
    RCPtr<EarlyPinger> control(LControl::Create<EarlyPinger>(nullptr, Desc("p")));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->pings, 0);
    EarlyPinger::source->SendNotification(LNotification::Create("NID_TEST_PING"));
    EXPECT_EQ(control->pings, 1);
    EarlyPinger::source->RemoveAllClients();
    EarlyPinger::source = nullptr;
}

TEST_F(ControlTree, ASecondChildWithTheSameNameStaysOutside)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    RCPtr<LControl> first = Make(root, "x");
    const auto asserts = NX::GetAssertionCount();
    RCPtr<LControl> second = Make(root, "x");
    EXPECT_GT(NX::GetAssertionCount(), asserts);
    EXPECT_EQ(root->GetChildren().GetCount(), 1u);
    EXPECT_EQ(first->GetParent().Get(), root.Get());
    EXPECT_FALSE(second->GetParent());
    EXPECT_EQ(root->GetChildren().Add(second), NX::NX_E_FAIL);
    EXPECT_EQ(root->GetChildren().Add(RCPtr<LControl>()), NX::NX_E_INVALIDARG);
}

TEST_F(ControlTree, GetAtRejectsIndexesPastTheEndAndUnknownOrders)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    Make(root, "a");
    const auto& children = root->GetChildren();
    for (auto [index, order] : {std::pair{1u, 0}, {1u, 1}, {1u, 2}, {0u, 3}, {0u, -1}}) {
        try {
            children.GetAt(index, order);
            ADD_FAILURE() << index << "," << order << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Runtime Error :  : ", 0), 0u) << e.what();
        }
    }
}

TEST_F(ControlTree, ZAndTabOrdersSortStablyAndFollowLayoutChanges)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    struct Row { const char* name; bool clip; int docked; int z; int tab; };
    const Row rows[] = {
        {"floatLowZ", false, 0, -5, 3},
        {"docked2", true, 2, 0, 1},
        {"plainZ1", true, 0, 1, 1},
        {"docked1", true, 1, -9, -1},
        {"plainZ0a", true, 0, 0, 0},
        {"plainZ0b", true, 0, 0, 2},
    };
    for (const Row& r : rows) {
        RCPtr<LControl> c = Make(root, r.name);
        c->SetClipToParent(r.clip);
        c->SetDocked(0, r.docked >= 1);
        c->SetDocked(1, r.docked >= 2);
        c->SetZOrder(r.z);
        c->SetTabStop(r.tab);
    }
    EXPECT_EQ(Names(*root, LControl::kZOrder),
              (std::vector<std::string>{"plainZ0a", "plainZ0b", "plainZ1", "docked1", "docked2", "floatLowZ"}));
    EXPECT_EQ(Names(*root, LControl::kTabOrder),
              (std::vector<std::string>{"docked1", "plainZ0a", "docked2", "plainZ1", "plainZ0b", "floatLowZ"}));
    EXPECT_EQ(Names(*root, LControl::kCreationOrder),
              (std::vector<std::string>{"floatLowZ", "docked2", "plainZ1", "docked1", "plainZ0a", "plainZ0b"}));

    // Each setter re-sorts the next read.
    root->FindChild(String("plainZ1"))->SetZOrder(-1);
    EXPECT_EQ(Name(*root->GetChildren().GetAt(0, LControl::kZOrder)), "plainZ1");
    root->FindChild(String("floatLowZ"))->SetClipToParent(true);
    EXPECT_EQ(Name(*root->GetChildren().GetAt(0, LControl::kZOrder)), "floatLowZ");
    root->FindChild(String("docked2"))->SetDocked(0, false);
    root->FindChild(String("docked2"))->SetDocked(1, false);
    root->FindChild(String("docked2"))->SetTabStop(-7);
    EXPECT_EQ(Name(*root->GetChildren().GetAt(0, LControl::kTabOrder)), "docked2");
    EXPECT_EQ(root->GetIndexOfChild(root->FindChild(String("docked2")), LControl::kTabOrder), 0);
    EXPECT_EQ(root->GetIndexOfChild(root->FindChild(String("docked2")), LControl::kCreationOrder), 1);
    EXPECT_EQ(root->GetIndexOfChild(root, LControl::kCreationOrder), -1);
}

TEST_F(ControlTree, RenameMovesLaterSiblingReferencesAndRefusesClashes)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    RCPtr<LControl> before = Make(root, "before");
    RCPtr<LControl> target = Make(root, "old");
    RCPtr<LControl> after = Make(root, "after");
    before->GetLayoutDescriptor()->mXPositionControlName = String("old");
    after->GetLayoutDescriptor()->mXSizeControlName = String("old");
    after->GetLayoutDescriptor()->mYSizeControlName = String("before");

    auto& children = root->GetChildren();
    EXPECT_EQ(children.Rename(target, String("old")), 1);
    EXPECT_EQ(children.Rename(target, String("after")), NX::NX_E_FAIL);
    RCPtr<LControl> stranger = Make(nullptr, "stranger");
    EXPECT_EQ(children.Rename(stranger, String("fresh")), NX::NX_E_INVALIDARG);
    EXPECT_EQ(children.Rename(target, String("new")), NX::NX_OK);

    EXPECT_EQ(Name(*target), "new");
    EXPECT_TRUE(after->GetLayoutDescriptor()->mXSizeControlName == "new");
    EXPECT_TRUE(after->GetLayoutDescriptor()->mYSizeControlName == "before");
    // Layout only refers to siblings created earlier, so earlier ones keep theirs.
    EXPECT_TRUE(before->GetLayoutDescriptor()->mXPositionControlName == "old");
}

TEST_F(ControlTree, DeferredChildrenExistOnlyWhileAsked)
{
    RCPtr<LControlDescriptor> lazy = Desc("lazy");
    lazy->SetCreateParam("DEFER_CREATE", " true ");
    RCPtr<LControl> root = LControl::Create<RecControl>(nullptr, Desc("root", {Desc("eager"), lazy}));
    EXPECT_TRUE(root->FindChild(String("eager")));
    EXPECT_FALSE(root->FindChild(String("lazy")));

    RCPtr<LControl> shown = root->ShowChild(String("lazy"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->IsVisible());
    EXPECT_EQ(root->FindOrCreateChild(String("lazy")).Get(), shown.Get());
    EXPECT_EQ(root->GetChildren().GetCount(), 2u);

    EXPECT_EQ(root->HideChild(String("lazy")), 1);
    EXPECT_FALSE(root->FindChild(String("lazy")));
    EXPECT_FALSE(shown->GetParent());
    EXPECT_EQ(root->HideChild(String("eager")), NX::NX_OK);
    EXPECT_FALSE(root->FindChild(String("eager"))->IsVisible());
    EXPECT_EQ(root->HideChild(String("missing")), NX::NX_E_FAIL);
}

struct PingCounter : LControl {
    using LControl::LControl;
    NX::NotificationHandlerResultCode Count(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
    {
        return 1;
    }
};

TEST_F(ControlTree, ParentChildCyclesAreReleasedWhenOnlyContainedReferencesRemain)
{
    {
        RCPtr<LControl> root = LControl::Create<RecControl>(
            nullptr, Desc("root", {Desc("a", {Desc("a1"), Desc("a2")}), Desc("b")}));
        EXPECT_EQ(gLive, 5);
        EXPECT_EQ(root->GetContainedRefCount(), 2);
        EXPECT_EQ(root->FindChild(String("a"))->GetContainedRefCount(), 2);
    }
    EXPECT_EQ(gLive, 0);

    // An outside reference keeps its control alive, parentless, and nothing else.
    RCPtr<LControl> kept;
    {
        RCPtr<LControl> root = LControl::Create<RecControl>(nullptr, Desc("root", {Desc("a", {Desc("a1")})}));
        kept = root->FindChild(String("a"))->FindChild(String("a1"));
    }
    EXPECT_EQ(gLive, 1);
    EXPECT_FALSE(kept->GetParent());
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept = nullptr;

    // A child listening to its parent adds a second cycle through the
    // parent's client pool; it goes with the tree too.
    {
        RCPtr<LControl> root = Make(nullptr, "root");
        RCPtr<LControl> child = Make(root, "child");
        ASSERT_EQ(child->GetNotificationHandler()->AddHandler(
                      static_cast<NX::LNotificationHandler<LControl>::Handler>(&PingCounter::Count), root,
                      "NID_TEST_PING", 0),
                  NX::NX_OK);
        EXPECT_GT(child->GetContainedRefCount(), 0);
    }
    EXPECT_EQ(gLive, 0);
}

// A widget level above the control with a table of its own.
class LeveledControl : public LControl {
public:
    LeveledControl(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) { ++gLive; }
    ~LeveledControl() override { --gLive; }
    NX::NXRESULT OnCreate() override
    {
        const NX::NXRESULT result = LControl::OnCreate();
        mOwnHandler = new NX::LNotificationHandler<LeveledControl>(this);
        return result;
    }
    NX::NotificationHandlerResultCode ProcessNotification(const RCPtr<LNotificationDistributor>& sender,
                                                          const ConstRCPtr<LNotification>& n) override
    {
        if (IsCreated() && mOwnHandler)
            if (const auto handled = mOwnHandler->Dispatch(sender, n))
                return handled;
        return LControl::ProcessNotification(sender, n);
    }
    NX::NXRESULT RemoveNotificationHandler(const RCPtr<LNotificationDistributor>& sender, const char* name) override
    {
        if (mOwnHandler)
            mOwnHandler->EraseHandler(sender, name);
        return LControl::RemoveNotificationHandler(sender, name);
    }
    NX::NotificationHandlerResultCode Derived(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
    {
        gLog.push_back("derived");
        return derivedResult;
    }
    NX::NotificationHandlerResultCode Base(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
    {
        gLog.push_back("base");
        return 1;
    }
    NX::NotificationHandlerResultCode Other(const RCPtr<LNotificationDistributor>&, const ConstRCPtr<LNotification>&)
    {
        gLog.push_back("other");
        return 1;
    }
    RCPtr<NX::LNotificationHandler<LeveledControl>> mOwnHandler;
    NX::NotificationHandlerResultCode derivedResult = 0;
};

TEST_F(ControlTree, HandlerLevelsOfferANotificationFromTheMostDerivedLevelDown)
{
    RCPtr<LControl> parent = Make(nullptr, "parent");
    RCPtr<LeveledControl> c(LControl::Create<LeveledControl>(parent, Desc("c")));
    RCPtr<LControl> stranger = Make(nullptr, "stranger");
    auto& derived = *c->mOwnHandler;
    auto& base = *c->GetNotificationHandler();
    ASSERT_EQ(derived.AddHandler(&LeveledControl::Derived, parent, "NID_TEST_LEVEL", 0), NX::NX_OK);
    ASSERT_EQ(base.AddHandler(static_cast<NX::LNotificationHandler<LControl>::Handler>(&LeveledControl::Base),
                              parent, "NID_TEST_LEVEL", 0),
              NX::NX_OK);
    // The first member for a key stays.
    EXPECT_EQ(derived.AddHandler(&LeveledControl::Other, parent, "NID_TEST_LEVEL", 0), NX::NX_OK);
    EXPECT_EQ(derived.AddHandler(&LeveledControl::Other, RCPtr<LNotificationDistributor>(), "NID_TEST_LEVEL", 0),
              NX::NX_E_INVALIDARG);

    gLog.clear();
    parent->SendNotification("NID_TEST_LEVEL");
    EXPECT_EQ(gLog, (std::vector<std::string>{"derived", "base"}));

    gLog.clear();
    c->derivedResult = 1;
    parent->SendNotification("NID_TEST_LEVEL");
    EXPECT_EQ(gLog, (std::vector<std::string>{"derived"}));

    // An entry bound to one sender ignores the same name from another.
    gLog.clear();
    EXPECT_EQ(c->ProcessNotification(stranger, LNotification::Create("NID_TEST_LEVEL")), 0);
    EXPECT_TRUE(gLog.empty());

    c->RemoveNotificationHandler(parent, "NID_TEST_LEVEL");
    EXPECT_FALSE(derived.HasHandler(parent, "NID_TEST_LEVEL"));
    EXPECT_FALSE(base.HasHandler(parent, "NID_TEST_LEVEL"));
    EXPECT_FALSE(base.EraseHandler(parent, "NID_TEST_LEVEL"));
    gLog.clear();
    parent->SendNotification("NID_TEST_LEVEL");
    EXPECT_TRUE(gLog.empty());
}

TEST_F(ControlTree, QueuedDeletionsGoBeforeANewChildOfTheSameName)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    RCPtr<LControl> old = Make(root, "page");
    RCPtr<LControl> stranger = Make(nullptr, "stranger");
    EXPECT_EQ(root->DeleteChildLater(stranger), NX::NX_E_INVALIDARG);
    EXPECT_EQ(root->DeleteChildLater(old), NX::NX_OK);
    EXPECT_TRUE(root->IsPendingDelete(old));
    EXPECT_FALSE(old->IsVisible());
    EXPECT_EQ(old->GetParent().Get(), root.Get());

    RCPtr<LControl> replacement = Make(root, "page");
    EXPECT_EQ(replacement->GetParent().Get(), root.Get());
    EXPECT_FALSE(old->GetParent());
    EXPECT_FALSE(root->IsPendingDelete(old));
    EXPECT_EQ(root->FindChild(String("page")).Get(), replacement.Get());
}

TEST_F(ControlTree, BooleanCreateParamsAreTrueOnlyForTrue)
{
    const struct { const char* text; bool expected; } cases[] = {
        {"True", true}, {"  true \t\r\n", true}, {"TRUE", true}, {"yes", false}, {"1", false}, {"", false},
        {"truex", false}, {"t rue", false}};
    for (const auto& c : cases) {
        RCPtr<LControlDescriptor> d = Desc("w");
        d->SetCreateParam("WANTS_TAB", c.text);
        d->SetCreateParam("USE_PARENT_TOOLTIP", c.text);
        RCPtr<LControl> control = LControl::Create<RecControl>(nullptr, d);
        EXPECT_EQ(control->WantsTab(), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(control->UsesParentToolTip(), c.expected) << '"' << c.text << '"';
    }

    // Without the parameter, focusability follows the tab stop.
    RCPtr<LControlDescriptor> tabbed = Desc("tabbed");
    EXPECT_FALSE(LControl::Create<RecControl>(nullptr, tabbed)->IsNotFocusable());
    RCPtr<LControlDescriptor> untabbed = Desc("untabbed");
    untabbed->mLayout->mTabStop = -1;
    EXPECT_TRUE(LControl::Create<RecControl>(nullptr, untabbed)->IsNotFocusable());
    tabbed->SetCreateParam("NOT_FOCUSABLE", "true");
    EXPECT_TRUE(LControl::Create<RecControl>(nullptr, tabbed)->IsNotFocusable());

    RCPtr<LControlDescriptor> valued = Desc("valued");
    valued->SetCreateParam("INITIAL_VALUE", "0.25");
    EXPECT_DOUBLE_EQ(LControl::Create<RecControl>(nullptr, valued)->GetValue(), 0.25);
}

TEST_F(ControlTree, DescendantSearchesWalkTheTreeInTheirOwnOrders)
{
    RCPtr<LControl> root = LControl::Create<RecControl>(
        nullptr, Desc("root", {Desc("x", {Desc("y"), Desc("x")}), Desc("z", {Desc("x")})}));
    NX::ControlArray found;
    EXPECT_EQ(root->FindDescendantsByName(String("x"), found), 3u);
    std::vector<std::string> parents;
    for (uint32_t i = 0; i < found.GetCount(); ++i)
        parents.push_back(Name(*(*found.GetAt(i))->GetParent()));
    EXPECT_EQ(parents, (std::vector<std::string>{"z", "root", "x"}));

    NX::ControlArray all;
    EXPECT_EQ(root->CollectDescendants(all), 5u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < all.GetCount(); ++i)
        names.push_back(Name(**all.GetAt(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "x", "z", "x"}));
}

TEST_F(ControlTree, SwapExchangesPositionsNamesAndTheChosenLayoutSettings)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    RCPtr<LControl> a = Make(root, "a");
    RCPtr<LControl> b = Make(root, "b");
    a->SetZOrder(5);
    a->SetTabStop(1);
    b->SetTabStop(2);
    EXPECT_EQ(root->SwapChildren(0, 2, 0), NX::NX_E_INVALIDARG);
    EXPECT_EQ(root->SwapChildren(0, 1, LControl::kSwapZOrder), NX::NX_OK);
    EXPECT_EQ(root->GetChildren().GetAt(0, LControl::kCreationOrder).Get(), b.Get());
    EXPECT_EQ(Name(*b), "a");
    EXPECT_EQ(Name(*a), "b");
    EXPECT_EQ(b->GetLayoutDescriptor()->mZOrder, 5);
    EXPECT_EQ(a->GetLayoutDescriptor()->mZOrder, 0);
    EXPECT_EQ(a->GetLayoutDescriptor()->mTabStop, 1);
    EXPECT_EQ(Name(*root->GetChildren().GetAt(1, LControl::kZOrder)), "a");
}

TEST_F(ControlTree, FloatingDescendantsAreCountedByEveryAncestor)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    RCPtr<LControl> mid = Make(root, "mid");
    RCPtr<LControl> leaf = Make(mid, "leaf");
    leaf->SetClipToParent(false);
    EXPECT_EQ(mid->GetFloatingDescendantCount(), 1);
    EXPECT_EQ(root->GetFloatingDescendantCount(), 1);

    // Moving the subtree takes its count along.
    RCPtr<LControl> other = Make(nullptr, "other");
    mid->SetParent(other);
    EXPECT_EQ(root->GetFloatingDescendantCount(), 0);
    EXPECT_EQ(other->GetFloatingDescendantCount(), 1);
    EXPECT_EQ(mid->SetParent(other), 1);
    leaf->Close();
    EXPECT_EQ(other->GetFloatingDescendantCount(), 0);
    EXPECT_FALSE(leaf->GetParent());
}

TEST_F(ControlTree, RootWindowsBelongToTopLevelControlsOnly)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    RCPtr<LControl> child = Make(root, "child");
    RCPtr<NX::LRefCountedObject> window(new LNotificationDistributor);
    EXPECT_EQ(child->SetRootWindow(window), NX::NX_E_FAIL);
    EXPECT_EQ(root->SetRootWindow(window), NX::NX_OK);
    EXPECT_EQ(child->GetRootControl().Get(), root.Get());
    EXPECT_TRUE(child->IsDescendantOf(root.Get()));
    EXPECT_FALSE(root->IsDescendantOf(child.Get()));
    root->Close();
    EXPECT_FALSE(root->GetRootWindow());
}

} // namespace

namespace {

TEST_F(ControlTree, ASkinChangeKeepsNamedChildrenAndTheEnabledFlagOnly)
{
    RCPtr<LControl> root = LControl::Create<RecControl>(nullptr, Desc("root", {Desc("a"), Desc("b")}));
    RCPtr<LControl> a = root->FindChild(String("a"));
    RCPtr<LControl> b = root->FindChild(String("b"));
    root->GetLayoutDescriptor()->mIsEnabled = false;

    RCPtr<LControlDescriptor> newB = Desc("b");
    RCPtr<LControlDescriptor> skin = Desc("root", {newB, Desc("c")});
    skin->mLayout->mIsVisible = false;
    skin->mLayout->mTabStop = 4;
    const auto asserts = NX::GetAssertionCount();
    EXPECT_EQ(root->ApplyDescriptor(skin), NX::NX_OK);
    EXPECT_GE(NX::GetAssertionCount(), asserts + 2) << "the refused attachments are reported";

    EXPECT_EQ(Names(*root, LControl::kCreationOrder), (std::vector<std::string>{"b"}));
    EXPECT_EQ(root->FindChild(String("b")).Get(), b.Get());
    EXPECT_EQ(b->GetDescriptor().Get(), newB.Get());
    EXPECT_FALSE(a->GetParent());
    EXPECT_EQ(a->GetRefCount(), 1) << "only this test still holds the dropped child";
    EXPECT_FALSE(root->GetLayoutDescriptor()->mIsEnabled);
    EXPECT_FALSE(root->IsVisible());
    EXPECT_FALSE(root->IsNotFocusable());
}

// Edit commands find the nearest edit target upwards; the base control has
// no edit behaviour, takes no drops and scrolls without bounds.
class EditBox : public RecControl {
public:
    using RecControl::RecControl;
    bool IsEditTarget() const override { return true; }
};

TEST_F(ControlTree, BaseAnswersOfTheOperationsDerivedControlsDefine)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    RCPtr<LControl> box = LControl::Create<EditBox>(root, Desc("box", {}, "Test.Edit"));
    RCPtr<LControl> inner = Make(box, "inner");
    RCPtr<LControl> plain = Make(root, "plain");
    EXPECT_EQ(inner->GetEditTarget().Get(), box.Get());
    EXPECT_EQ(box->GetEditTarget().Get(), box.Get());
    EXPECT_FALSE(plain->GetEditTarget());

    bool enabled = true;
    EXPECT_EQ(plain->QueryEditCommand(7, enabled), 1);
    EXPECT_TRUE(enabled) << "an unhandled query leaves the caller's flag alone";
    const auto asserts = NX::GetAssertionCount();
    EXPECT_FALSE(plain->CanPerformEdit(1));
    EXPECT_EQ(plain->OnDrop(inner), NX::NX_E_FAIL);
    EXPECT_EQ(NX::GetAssertionCount(), asserts + 2);
    try {
        plain->PerformEdit(1);
        ADD_FAILURE() << "PerformEdit of the base control returned";
    } catch (const std::logic_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Logic Error : LControl::PerformEdit must be overridden :  : ", 0), 0u) << text;
        EXPECT_NE(text.find("ControlBase/Control.h : Line "), std::string::npos) << text;
    }

    EXPECT_FALSE(plain->AcceptsDrop(inner));
    EXPECT_EQ(plain->GetDropScrollEdges(inner), 0u);
    EXPECT_EQ(plain->GetScrollRange(), NX::RectT<double>(0, 0, 4503599627370496.0, 4503599627370496.0));
    EXPECT_EQ(plain->GetDragThreshold(), 1);
    EXPECT_EQ(plain->GetOpacity(), 1.0f);
    EXPECT_EQ(plain->SetDragMode(3, 0x11u), NX::NX_OK);
    EXPECT_EQ(plain->GetDragMode(), 3);
    EXPECT_EQ(plain->GetDragFlags(), 0x11u);
    EXPECT_EQ(plain->CanReleaseFocus(true), 1);
    EXPECT_EQ(plain->ProcessKey(nullptr), 1);
    EXPECT_EQ(plain->OnVerticalWheel(nullptr), 1);
    EXPECT_EQ(plain->OnHorizontalWheel(nullptr), 1);
    NX::RectT<double> rect(1, 2, 3, 4);
    EXPECT_EQ(plain->OnRootWindowRect(rect), NX::NX_OK);
    EXPECT_EQ(rect, NX::RectT<double>(1, 2, 3, 4));
}

// A control's strings come from the table named by its parent's class (the
// application for a top-level control) and its own name.
TEST_F(ControlTree, LabelAndTooltipComeFromTheControlsStringTable)
{
    RCPtr<NX::LControlFactory> factory(new NX::LControlFactory(String("Bench")));
    factory->RegisterCreator("Test.Rec", &LControl::Create<RecControl>);
    factory->BeginStringParse(9);
    const std::string xml = "<Root>"
                            "<StringTable ID='Bench|page'><String ID='LABEL'><Locale LCID='9'>Page</Locale></String>"
                            "</StringTable>"
                            "<StringTable ID='Test.Rec|ok'>"
                            "<String ID='LABEL'><Locale LCID='9'>OK</Locale></String>"
                            "<String ID='TOOLTIP'><Locale LCID='9'>Confirms</Locale></String>"
                            "</StringTable></Root>";
    ASSERT_EQ(factory->Parse(xml.c_str(), static_cast<uint32_t>(xml.size())), NX::NX_OK);
    NX::LControlFactory::Install(factory);
    {
        RCPtr<LControl> page = LControl::Create<RecControl>(nullptr, Desc("page", {Desc("ok"), Desc("bare")}));
        const RCPtr<LControl>& ok = page->FindChild(String("ok"));
        const RCPtr<LControl>& bare = page->FindChild(String("bare"));
        ASSERT_TRUE(ok && bare);
        EXPECT_EQ(std::string(page->GetText().GetCStr()), "Page");
        EXPECT_EQ(std::string(page->GetToolTipText().GetCStr()), "");
        EXPECT_EQ(std::string(ok->GetText().GetCStr()), "OK");
        EXPECT_EQ(std::string(ok->GetToolTipText().GetCStr()), "Confirms");
        ASSERT_TRUE(ok->GetStringTable());
        EXPECT_FALSE(bare->GetStringTable());
        EXPECT_EQ(std::string(bare->GetText().GetCStr()), "");
    }
    NX::LControlFactory::Install(nullptr);
}

RCPtr<LControlDescriptor> WithFont(RCPtr<LControlDescriptor> d, bool inherits, const char* name, int32_t style,
                                   float size, bool relative = false)
{
    d->mSkin = new NX::LSkinDescriptor(String("skin"));
    d->mSkin->mFontInheritsFromParent = inherits;
    d->mSkin->mFontName = String(name);
    d->mSkin->mFontStyle = style;
    d->mSkin->mFontSize = size;
    d->mSkin->mFontSizeIsRelative = relative;
    return d;
}

std::string FontText(const LControl& c)
{
    const NX::LFont& f = *c.GetFont();
    return std::string(f.GetName().GetCStr()) + " " + std::to_string(f.GetStyle()) + " "
         + std::to_string(static_cast<int>(f.GetSize() * 10));
}

TEST_F(ControlTree, FontsFollowTheParentForWhatTheSkinLeavesOpen)
{
    LControl::SetDefaultFont(NX::LFont::Get(String("Sans"), 0, 12.0f));
    RCPtr<LControl> root = LControl::Create<RecControl>(
        nullptr, Desc("root", {WithFont(Desc("same"), true, "", -1, 0),
                               WithFont(Desc("scaled"), true, "", -1, 1.5f, true),
                               WithFont(Desc("mono"), true, "Mono", 1, 0),
                               WithFont(Desc("own"), false, "", -1, 0)}));
    const auto font = [&](const char* name) { return FontText(*root->FindChild(String(name))); };
    EXPECT_EQ(FontText(*root), "Sans 0 120") << "a control without skin settings takes the default font";
    EXPECT_EQ(font("same"), "Sans 0 120");
    EXPECT_EQ(font("scaled"), "Sans 0 180");
    EXPECT_EQ(font("mono"), "Mono 1 120");

    EXPECT_EQ(root->SetFont(NX::LFont::Get(String("Serif"), 2, 20.0f)), NX::NX_OK);
    EXPECT_EQ(font("same"), "Serif 2 200");
    EXPECT_EQ(font("scaled"), "Serif 2 300") << "the factor applies to the new base, not to the old result";
    EXPECT_EQ(font("mono"), "Mono 1 200") << "name and style stay the skin's, the size follows";
    EXPECT_EQ(font("own"), "Sans 0 120") << "a control that does not inherit keeps the default";
    EXPECT_EQ(root->SetFont(NX::LFont::Get(String("Serif"), 2, 10.0f)), NX::NX_OK);
    EXPECT_EQ(font("scaled"), "Serif 2 150");

    EXPECT_EQ(root->SetFont(NX::LFont::Get(String("Serif"), 2, 10.0f)), 1);
    EXPECT_EQ(root->SetFont(RCPtr<NX::LFont>()), NX::NX_E_INVALIDARG);
    // A font set directly is the control's own: the parent's later changes pass it by.
    root->FindChild(String("same"))->SetFont(NX::LFont::Get(String("Fixed"), 0, 9.0f));
    root->SetFont(NX::LFont::Get(String("Serif"), 0, 11.0f));
    EXPECT_EQ(font("same"), "Fixed 0 90");
}

TEST_F(ControlTree, SetTextSaysWhetherTheTextChanged)
{
    RCPtr<LControl> root = Make(nullptr, "root");
    EXPECT_EQ(root->SetText(String("Start")), NX::NX_OK);
    EXPECT_EQ(std::string(root->GetText().GetCStr()), "Start");
    EXPECT_EQ(root->SetText(String("Start")), 1);
    EXPECT_EQ(root->ApplyText(String("Start"), false), 0);
    EXPECT_NE(root->ApplyText(String("Stop"), false), 0);
}

} // namespace
