#include "Debug/Assert.h"
#include "Renderer/Renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using NX::PointT;
using NX::RCPtr;
using NX::RectT;

// The base class's bookkeeping only; drawing does nothing.
class StateOnlyRenderer : public NX::LRenderer {
public:
    struct Context : public NX::LRenderContextInfo {
        Context() : LRenderContextInfo(nullptr, false) {}
        NX::SizeT<int> GetMaxSize() const override { return {}; }
        void SaveToFile(const NX::StringT<char, unsigned short>&) override {}
    };
    int GetFontMetrics(const RCPtr<const NX::LFont>&, int*, int*, int*) override { return 0; }
    RectT<float> MeasureText(const NX::StringT<char, unsigned short>&, const RCPtr<const NX::LFont>&) override { return {}; }
    int GetRendererType() const override { return 0; }
    NX::NXRESULT CreateRenderContext(const RectT<int>&, void*, bool, RCPtr<NX::LRenderContextInfo>& out) override
    {
        out = new Context();
        return 0;
    }
    void DrawText(const NX::StringT<char, unsigned short>&, const RCPtr<const NX::LFont>&, const PointT<int>&, const Color&) override {}
    void DrawRect(const RectT<int>&, const Color&, float) override {}
    void FillRect(const RectT<int>&, const Color&, bool) override {}
    void ClearRect(const RectT<int>&) override {}
    void FillAndFrameRect(const RectT<int>&, const Color&, const Color&, float) override {}
    void FillRectList(const NX::RectList&, const PointT<double>&) override {}
    void DrawLine(const PointT<float>&, const PointT<float>&, const Color&, float) override {}
    void DrawLineSegments(NX::PolylineT<float>&, const Color&, const PointT<float>&, const PointT<float>&, bool) override {}
    void DrawPolyline(NX::PolylineT<float>&, const Color&, const PointT<float>&, const PointT<float>&, bool) override {}
    void DrawPolygon(NX::PolylineT<float>&, const Color&, const PointT<float>&, const PointT<float>&, bool) override {}
    void FillPolygon(NX::PolylineT<float>&, const Color&, const PointT<float>&, const PointT<float>&, bool) override {}
    void DrawBitmap(const RCPtr<NX::LBitmap>&, const RectT<int>&, int) override {}
    NX::NXRESULT DrawRenderContext(const RCPtr<NX::LRenderContextInfo>&, const PointT<int>&, const RectT<int>&) override { return 0; }
    NX::NXRESULT ScrollRenderContext(const RCPtr<NX::LRenderContextInfo>&, const PointT<int>&) override { return 0; }
};

class RenderState : public ::testing::Test {
protected:
    void SetUp() override
    {
        renderer->CreateRenderContext(RectT<int>(0, 0, 100, 100), nullptr, false, context);
        renderer->RenderStart(context);
    }
    void TearDown() override
    {
        if (renderer->GetOpenContextCount() > 0)
            renderer->RenderFinish(context);
    }
    NX::RenderState& State() { return context->state; }

    RCPtr<StateOnlyRenderer> renderer{new StateOnlyRenderer};
    RCPtr<NX::LRenderContextInfo> context;
};

std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(RenderState, PassesNestAndRefuseReentryAndMismatch)
{
    RCPtr<NX::LRenderContextInfo> inner;
    renderer->CreateRenderContext(RectT<int>(0, 0, 10, 10), nullptr, true, inner);
    renderer->RenderStart(inner);
    EXPECT_EQ(renderer->GetCurrentContext(), inner.Get());

    EXPECT_EQ(MessageOf([&] { renderer->RenderStart(context); }).rfind("Runtime Error : Render context reentered. :  : ZEDoruririv/Renderer/Renderer : Line ", 0), 0u);
    EXPECT_EQ(renderer->GetOpenContextCount(), 2u);
    EXPECT_EQ(MessageOf([&] { renderer->RenderFinish(context); }).rfind("Runtime Error : RenderFinish context does not match RenderStart context :  : ", 0), 0u);
    EXPECT_EQ(renderer->GetOpenContextCount(), 2u);
    EXPECT_EQ(MessageOf([&] { renderer->RenderStart(RCPtr<NX::LRenderContextInfo>()); }).rfind("Runtime Error : Render context is NULL :  : ", 0), 0u);

    renderer->RenderFinish(inner);
    EXPECT_EQ(renderer->GetCurrentContext(), context.Get());
}

TEST_F(RenderState, PushOriginRoundsAndKeepsTheClipInPlace)
{
    renderer->PushState();
    State().clipRect = RectT<double>(0, 0, 50, 50);
    renderer->PushOrigin(PointT<double>(2.5, -2.5));
    EXPECT_EQ(State().origin, PointT<double>(3, -3));
    EXPECT_EQ(State().clipRect, RectT<double>(-3, 3, 50, 50));
    renderer->PopClip();
    renderer->PopClip();
    EXPECT_EQ(State().origin, PointT<double>(0, 0));
}

TEST_F(RenderState, PushClipAndOriginSnapsNestsAndRestores)
{
    struct Case {
        PointT<double> origin;
        RectT<double> area;
        RectT<double> clip;
        bool nested;
        PointT<double> expectedOrigin;
        RectT<double> expectedClip;
    } cases[] = {
        {{0, 0}, {0, 0, 5, 5}, {0.2, 0.7, 10.0, 5.6}, false, {0, 0}, {0, 0, 10, 6}},
        {{100, 50}, {10, 20, 30, 40}, {0, 0, 1000, 1000}, true, {110, 70}, {0, 0, 30, 40}},
        {{100, 50}, {110, 70, 30, 40}, {5, 5, 20, 20}, false, {110, 70}, {5, 5, 20, 20}},
        {{0, 0}, {0, 0, 5, 5}, {10, 10, -4, -6}, false, {0, 0}, {6, 4, 4, 6}},
    };
    for (const Case& c : cases) {
        const NX::RenderState before = State();
        State().origin = c.origin;
        const NX::RenderState start = State();
        renderer->PushClipAndOrigin(c.area, c.clip, RCPtr<NX::LStencil>(), c.nested);
        EXPECT_EQ(State().origin, c.expectedOrigin) << c.area.x;
        EXPECT_EQ(State().clipRect, c.expectedClip) << c.area.x;
        renderer->PopClip();
        EXPECT_EQ(State().origin, start.origin);
        EXPECT_EQ(State().clipRect, start.clipRect);
        State() = before;
    }
}

TEST_F(RenderState, StencilsNestAsFreshCopiesAndComeBack)
{
    RCPtr<NX::LStencil> outer(new NX::LStencil(NX::SizeT<int>(30, 20)));
    RCPtr<NX::LStencil> inner(new NX::LStencil(NX::SizeT<int>(8, 4)));
    const RectT<double> area(0, 0, 40, 40);
    renderer->PushClipAndOrigin(area, area, outer, true);
    EXPECT_EQ(State().stencil.Get(), outer.Get());
    EXPECT_TRUE(State().stencilActive);
    renderer->PushClipAndOrigin(area, area, inner, true);
    ASSERT_TRUE(State().stencil);
    EXPECT_NE(State().stencil.Get(), inner.Get());
    EXPECT_EQ(State().stencil->bounds, RectT<int>(0, 0, 8, 4));
    renderer->PopClip();
    EXPECT_EQ(State().stencil.Get(), outer.Get());
    renderer->PopClip();
    EXPECT_FALSE(State().stencil);
    EXPECT_FALSE(State().stencilActive);
}

TEST_F(RenderState, UnbalancedPopsAndEmptyClipsOnlyReport)
{
    const auto before = NX::GetAssertionCount();
    renderer->PopClip();
    renderer->PushOrigin(PointT<double>(5, 5));
    EXPECT_EQ(State().origin, PointT<double>(0, 0));
    EXPECT_TRUE(context->stateStack.empty());
    renderer->SetClipRect(RectT<double>(0, 0, 0, 10));
    EXPECT_EQ(State().clipRect, RectT<double>(0, 0, 0, 10));
    EXPECT_EQ(NX::GetAssertionCount(), before + 3);
}

TEST_F(RenderState, GuardFlavoursPushAndPop)
{
    NX::ClipDescription origin;
    origin.flavour = 2;
    origin.offset = PointT<double>(4, 4);
    {
        NX::PushClip state(RCPtr<NX::LRenderer>(renderer.Get()), NX::ClipDescription{});
        {
            NX::PushClip moved(RCPtr<NX::LRenderer>(renderer.Get()), origin);
            EXPECT_EQ(State().origin, PointT<double>(4, 4));
            EXPECT_EQ(context->stateStack.size(), 2u);
        }
        EXPECT_EQ(State().origin, PointT<double>(0, 0));
    }
    EXPECT_TRUE(context->stateStack.empty());
    NX::ClipDescription unknown;
    unknown.flavour = 7;
    EXPECT_EQ(MessageOf([&] { NX::PushClip bad(RCPtr<NX::LRenderer>(renderer.Get()), unknown); })
                  .rfind("Runtime Error : Unknown PushClip flavor :  : ZEDoruririv/Renderer/Renderer : Line ", 0),
              0u);
    EXPECT_TRUE(context->stateStack.empty());
}

} // namespace
