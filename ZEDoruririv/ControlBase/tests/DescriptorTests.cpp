#include "ControlBase/ControlDescriptor.h"
#include "Debug/Assert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using NX::LLayoutDescriptor;
using NX::LMinMaxRule;
using NX::LPositionRule;
using NX::LSizeRule;
using NX::RCPtr;
using NX::String;

std::string S(const String& s)
{
    return std::string(s.GetCStr(), s.GetLength());
}

// A control dragged to a new place keeps it across a skin change, while the
// rule kinds and factors of the new skin take effect.
TEST(LayoutDescriptor, CopyFromKeepsRunTimeStateOnlyWhenAsked)
{
    LLayoutDescriptor skin;
    skin.mXPositionToControl = 2;
    skin.mXPositionControlName = String("other");
    skin.mXPositionRel = 0.5f;
    skin.mXPositionAbs = 10.0;
    skin.mYSizeAbs = 12.0;
    skin.mXMaxSizeAbs = 99.0;
    skin.mTextDecoration = String("underline");
    skin.mTextOverflowX = 2;
    skin.mIsVisible = false;
    skin.mZOrder = 7;
    skin.mLayoutOrder = 3;

    LLayoutDescriptor dragged;
    dragged.mXPositionAbs = 250.0;
    dragged.mYSizeAbs = 80.0;
    dragged.mIsEnabled = false;
    dragged.mTextDecoration = String("kept");

    LLayoutDescriptor kept(dragged);
    kept.CopyFrom(skin, true);
    EXPECT_EQ(kept.mXPositionAbs, 250.0);
    EXPECT_EQ(kept.mYSizeAbs, 80.0);
    EXPECT_EQ(kept.mXMaxSizeAbs, 0.0);
    EXPECT_TRUE(kept.mIsVisible);
    EXPECT_FALSE(kept.mIsEnabled);
    EXPECT_EQ(S(kept.mTextDecoration), "kept");
    EXPECT_EQ(kept.mTextOverflowX, 0);
    EXPECT_EQ(kept.mXPositionToControl, 2);
    EXPECT_EQ(S(kept.mXPositionControlName), "other");
    EXPECT_EQ(kept.mXPositionRel, 0.5f);
    EXPECT_EQ(kept.mZOrder, 7);
    EXPECT_EQ(kept.mLayoutOrder, 3);

    LLayoutDescriptor replaced(dragged);
    replaced.CopyFrom(skin, false);
    EXPECT_EQ(replaced.mXPositionAbs, 10.0);
    EXPECT_FALSE(replaced.mIsVisible);
    EXPECT_TRUE(replaced.mIsEnabled);
    EXPECT_EQ(S(replaced.mTextDecoration), "underline");
}

TEST(LayoutDescriptor, RenameTouchesPositionAndSizeNamesOnly)
{
    LLayoutDescriptor layout;
    layout.mXPositionControlName = String("a");
    layout.mYSizeControlName = String("a");
    layout.mXMinSizeControlName = String("a");
    layout.mYMaxSizeControlName = String("a");
    EXPECT_TRUE(layout.RenameControlReferences(String("zzz"), String("b")));
    EXPECT_FALSE(layout.RenameControlReferences(String("a"), String("b")));
    EXPECT_EQ(S(layout.mXPositionControlName), "b");
    EXPECT_EQ(S(layout.mYSizeControlName), "b");
    EXPECT_EQ(S(layout.mXMinSizeControlName), "a");
    EXPECT_EQ(S(layout.mYMaxSizeControlName), "a");
}

TEST(LayoutDescriptor, AxisRulesRoundTripAndOtherAxesAreRefused)
{
    LLayoutDescriptor layout;
    LPositionRule position;
    position.mAnchor = 0.5f;
    position.mKind = 2;
    position.mControlName = String("sib");
    position.mRel = 1.0f;
    position.mAbs = -4.0;
    position.mDocked = true;
    LSizeRule size;
    size.mKind = 3;
    size.mControlName = String("sib");
    size.mRel = 0.25f;
    size.mAbs = 8.0;
    ASSERT_EQ(layout.SetAxisRules(1, position, size), NX::NX_OK);
    EXPECT_TRUE(layout.mYIsDocked);
    EXPECT_FALSE(layout.mXIsDocked);
    LPositionRule readPosition;
    LSizeRule readSize;
    ASSERT_EQ(layout.GetAxisRules(1, readPosition, readSize), NX::NX_OK);
    EXPECT_FALSE(NX::RulesDiffer(position, readPosition));
    EXPECT_FALSE(NX::RulesDiffer(size, readSize));

    const LLayoutDescriptor before(layout);
    const unsigned long assertions = NX::GetAssertionCount();
    EXPECT_EQ(layout.SetAxisRules(2, LPositionRule(), LSizeRule()), NX::NX_E_INVALIDARG);
    EXPECT_EQ(layout.mYPlacementAnchor, before.mYPlacementAnchor);
    EXPECT_EQ(layout.mXSizeAbs, before.mXSizeAbs);
    LMinMaxRule minimum, maximum;
    minimum.mAbs = 123.0;
    EXPECT_EQ(layout.GetAxisMinMaxRules(2, minimum, maximum), NX::NX_E_INVALIDARG);
    EXPECT_EQ(minimum.mAbs, 123.0);
    EXPECT_EQ(layout.GetAxisRules(-1, readPosition, readSize), NX::NX_E_INVALIDARG);
    EXPECT_EQ(NX::GetAssertionCount() - assertions, 3u);

    layout.mXMaxSizeToControl = 1;
    layout.mXMaxSizeControlName = String("Children");
    layout.mXMaxSizeAbs = 300.0;
    ASSERT_EQ(layout.GetAxisMinMaxRules(0, minimum, maximum), NX::NX_OK);
    EXPECT_EQ(minimum.mAbs, 0.0);
    EXPECT_EQ(maximum.mKind, 1);
    EXPECT_EQ(S(maximum.mControlName), "Children");
    EXPECT_EQ(maximum.mAbs, 300.0);
}

TEST(LayoutDescriptor, RuleComparison)
{
    const auto position = [](std::function<void(LPositionRule&)> change) {
        LPositionRule rule;
        rule.mKind = 1;
        rule.mControlName = String("a");
        change(rule);
        return rule;
    };
    const LPositionRule base = position([](LPositionRule&) {});
    const struct {
        const char* name;
        LPositionRule other;
        bool differs;
    } positionCases[] = {
        {"equal", position([](LPositionRule&) {}), false},
        {"name ignored unless kind 2", position([](LPositionRule& r) { r.mControlName = String("b"); }), false},
        {"anchor", position([](LPositionRule& r) { r.mAnchor = 1.0f; }), true},
        {"kind", position([](LPositionRule& r) { r.mKind = 0; }), true},
        {"relative", position([](LPositionRule& r) { r.mRel = 1e-7f; }), true},
        {"absolute", position([](LPositionRule& r) { r.mAbs = 1e-12; }), true},
        {"docked", position([](LPositionRule& r) { r.mDocked = true; }), true},
    };
    for (const auto& c : positionCases)
        EXPECT_EQ(NX::RulesDiffer(base, c.other), c.differs) << c.name;

    LPositionRule named = base;
    named.mKind = 2;
    LPositionRule renamed = named;
    renamed.mControlName = String("b");
    EXPECT_TRUE(NX::RulesDiffer(named, renamed));

    LSizeRule size;
    size.mKind = 2;
    size.mControlName = String("a");
    LSizeRule otherName = size;
    otherName.mControlName = String("b");
    EXPECT_FALSE(NX::RulesDiffer(size, otherName));
    size.mKind = otherName.mKind = 3;
    EXPECT_TRUE(NX::RulesDiffer(size, otherName));

    LMinMaxRule minimum;
    minimum.mControlName = String("a");
    LMinMaxRule otherMinimum = minimum;
    otherMinimum.mControlName = String("b");
    EXPECT_FALSE(NX::RulesDiffer(minimum, otherMinimum));
    minimum.mKind = otherMinimum.mKind = 1;
    EXPECT_TRUE(NX::RulesDiffer(minimum, otherMinimum));
}

TEST(ControlDescriptor, ClonesShareWhatTheSourceHolds)
{
    RCPtr<NX::LControlDescriptor> parent = NX::LControlDescriptor::Create(String("P"), String("parent"), nullptr);
    RCPtr<NX::LControlDescriptor> source =
        NX::LControlDescriptor::Create(String("Framework.Button"), String("row"), parent.Get());
    source->mChildren.push_back(NX::LControlDescriptor::Create(String("C"), String("child"), source.Get()));
    source->SetCreateParam("LABEL", "x");
    source->mSkin = new NX::LSkinDescriptor(String("s"));

    RCPtr<NX::LControlDescriptor> same = NX::LControlDescriptor::Clone(source, String(""));
    EXPECT_EQ(S(same->mName), "row");
    EXPECT_EQ(same->mParent, parent.Get());
    EXPECT_EQ(same->mChildren.at(0).Get(), source->mChildren.at(0).Get());
    EXPECT_EQ(same->mLayout.Get(), source->mLayout.Get());
    EXPECT_EQ(same->mCreateParams.Get(), source->mCreateParams.Get());
    EXPECT_EQ(same->mSkin.Get(), source->mSkin.Get());

    same->mChildren.clear(); // the clone's array is its own
    EXPECT_EQ(source->mChildren.size(), 1u);

    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    RCPtr<NX::LControlDescriptor> placed = NX::LControlDescriptor::CloneWithLayout(source, String("row2"), layout);
    EXPECT_EQ(S(placed->mName), "row2");
    EXPECT_EQ(placed->mLayout.Get(), layout.Get());
    EXPECT_EQ(S(source->mName), "row");
}

TEST(SkinDescriptors, StringTableAndDockedPartContracts)
{
    NX::LStringTable table;
    EXPECT_EQ(table.SetString("", String("x")), NX::NX_E_INVALIDARG);
    EXPECT_EQ(table.SetString("K", String("first")), NX::NX_OK);
    EXPECT_EQ(table.SetString("K", String("second")), 1);
    String text;
    ASSERT_TRUE(table.GetString("K", text));
    EXPECT_EQ(S(text), "second");
    EXPECT_FALSE(table.GetString("missing", text));

    RCPtr<NX::LColorizer> colorizer(new NX::LColorizer);
    NX::ImageRef image;
    image.mPath = String("/res/a.png");
    image.mWidth = 10;
    image.mHeight = 20;
    const unsigned long assertions = NX::GetAssertionCount();
    // The image rectangle decides the size; a differing size is reported.
    NX::LVisualPartDescriptor part(String("p"), image, 0, colorizer, 11, 20, NX::ImageRef(), 1.0f);
    EXPECT_EQ(part.mWidth, 10);
    NX::LDockRecord dock;
    dock.mEdges = 16;
    NX::LDockedPart docked(RCPtr<NX::LVisualPartDescriptor>(), dock);
    EXPECT_EQ(NX::GetAssertionCount() - assertions, 2u);
}

} // namespace
