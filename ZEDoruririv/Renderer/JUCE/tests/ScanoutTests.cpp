// A page drawn by the renderer into a window on the framebuffer back-end,
// over the fake KMS: what the panel scans out is compared with golden PNGs,
// for an upright and for a rotated panel.
#include "JuceBackend/LinuxFbComponentPeer.h"
#include "JuceBackend/fakes/MemoryKms.h"
#include "Renderer/JUCE/JUCERenderer.h"
#include "Renderer/JUCE/tests/GoldenImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using NX::PointT;
using NX::RCPtr;
using NX::RectT;

class JuceGui : public ::testing::Environment {
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
const auto* const gJuce = ::testing::AddGlobalTestEnvironment(new JuceGui);

// The window paints as an OS window does: the paint area becomes the
// context's region, the renderer draws into the persistent surface, and the
// region is copied into the window's graphics.
class RendererWindow : public juce::FbWindow {
public:
    RendererWindow()
    {
        RCPtr<NX::LRenderContextInfo> base;
        renderer->CreateRenderContext(RectT<int>(0, 0, 1, 1), nullptr, false, base);
        context = RCPtr<NX::LJUCERenderContextInfo>(dynamic_cast<NX::LJUCERenderContextInfo*>(base.Get()));
    }
    void paint(juce::Graphics& g) override
    {
        const juce::Rectangle<int> clip = g.getClipBounds();
        context->bounds = RectT<int>(0, 0, getWidth(), getHeight());
        context->region.Clear();
        context->region.AddRect(clip.getX(), clip.getY(), clip.getRight(), clip.getBottom());
        context->SetGraphics(&g);
        const RCPtr<NX::LRenderContextInfo> base(context.Get());
        renderer->RenderStart(base);
        DrawPage();
        renderer->RenderFinish(base);
        context->SetGraphics(nullptr);
        ++paints;
    }
    void DrawPage()
    {
        const int w = getWidth(), h = getHeight();
        renderer->FillRect(RectT<int>(0, 0, w, h), Color(0.08f, 0.1f, 0.16f, 1), true);
        renderer->FillRect(RectT<int>(0, 0, w, 28), Color(0.9f, 0.45f, 0.1f, 1), true);
        RCPtr<const NX::LFont> font(NX::LFont::Get("DejaVu Sans", 1, 11.0f).Get());
        renderer->DrawText("Tessarin", font, PointT<int>(6, 6), Color(1, 1, 1, 1));
        renderer->PushState();
        {
            NX::PushClip panel(RCPtr<NX::LRenderer>(renderer.Get()), RectT<double>(10, 40, w - 20, 60),
                               RectT<double>(0, 0, 1e4, 1e4), RCPtr<NX::LStencil>(), true);
            renderer->FillRect(RectT<int>(0, 0, 1000, 1000), Color(0.2f, 0.5f, 0.3f, 1), true);
            NX::PolylineT<float> wave;
            for (int x = 0; x <= w; x += 8)
                wave.AddPoint(static_cast<float>(x), (x / 8) % 2 ? 10.0f : 50.0f, 0);
            renderer->DrawPolyline(wave, Color(1, 1, 0.3f, 1), PointT<float>(0, 0), PointT<float>(1, 1), true);
        }
        renderer->PopClip();
        renderer->DrawBitmap(NX::LBitmap::CreateSolid(NX::SizeT<int>(4, 4), Color(0.3f, 0.6f, 1, 1)),
                             RectT<int>(10, 110, 40, 20), NX::kResizeStretch);
        renderer->DrawRect(RectT<int>(0, 0, w, h), Color(1, 1, 1, 1), 1.0f);
    }
    RCPtr<NX::LJUCERenderer> renderer{new NX::LJUCERenderer()};
    RCPtr<NX::LJUCERenderContextInfo> context;
    int paints = 0;
};

bool dispatchUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

class Scanout : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("nx-scanout-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "sys/firmware/devicetree/base");
    }
    void TearDown() override
    {
        if (auto* display = juce::LinuxFbDisplay::getInstanceWithoutCreating())
            display->close();
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    juce::FakeDisplayDevices devices; // outlives the display, which TearDown closes
};

TEST_P(Scanout, ThePanelShowsThePageTheRendererDrew)
{
    const int rotation = GetParam();
    const unsigned char degrees[4] = {0, 0, static_cast<unsigned char>(rotation >> 8), static_cast<unsigned char>(rotation)};
    std::ofstream(root / "sys/firmware/devicetree/base/halvorn,panel-rotation", std::ios::binary)
        .write(reinterpret_cast<const char*>(degrees), 4);

    juce::LinuxFbDisplay* display = juce::LinuxFbDisplay::getInstance();
    display->setPlatform(devices.platform(root.string(), [](juce::MemoryKms& kms) {
        kms.addOutput(1, juce::kDrmConnectorDsi, 240, 160);
    }, true));
    ASSERT_TRUE(display->open());
    const juce::Rectangle<int> screen = display->getFirstScreen()->getBounds();

    juce::FbWindow::UseFramebuffer(true);
    auto window = std::make_unique<RendererWindow>();
    window->setOpaque(true);
    window->addToDesktop(0);
    window->setBounds(screen);
    window->setVisible(true);
    ASSERT_TRUE(dispatchUntil([&] {
        return window->paints > 0 && devices.kms->getSetCrtcCount() > 0 && !display->getFirstScreen()->isFlipPending();
    }));
    const juce::Image panel = devices.kms->scanoutImage(50);
    EXPECT_EQ(panel.getWidth(), 240);
    EXPECT_EQ(NX::testing::CompareWithGolden(panel, "scanout-" + std::to_string(rotation)), "");
    window.reset();
    juce::FbWindow::UseFramebuffer(false);
}

INSTANTIATE_TEST_SUITE_P(Panels, Scanout, ::testing::Values(0, 90, 180, 270));

} // namespace
