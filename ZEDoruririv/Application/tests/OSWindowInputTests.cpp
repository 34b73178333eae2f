#include "Application/OSWindowJuce.h"
#include "JuceBackend/FbBackend.h"
#include "JuceBackend/LinuxFbComponentPeer.h"
#include "JuceBackend/LinuxFbDisplay.h"
#include "JuceBackend/fakes/MemoryKms.h"
#include "Renderer/JUCE/JUCERenderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace NX;

TEST(NXWindowInput, ButtonsAndFlagsFromJuceModifiers)
{
    struct Case {
        int juce;
        int button, held, keyFlags;
    } cases[] = {
        {0x00, 0, 0, 0},
        {0x10, 1, 1, 0},
        {0x30, 1, 5, 0}, // left and right in one event: left alone is reported
        {0x20, 4, 4, 0},
        {0x40, 2, 2, 0},
        {0x60, 4, 6, 0},
        {0x01, 0, 0, 0x08},
        {0x02, 0, 0, 0x01},
        {0x04, 0, 0, 0x40},
        {0x17 | 0x08, 1, 1, 0x49}, // the command bit is dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MouseButtonOf(c.juce), c.button) << c.juce;
        EXPECT_EQ(MouseButtonsHeldOf(c.juce), c.held) << c.juce;
        EXPECT_EQ(MouseKeyFlagsOf(c.juce), c.keyFlags) << c.juce;
    }
}

TEST(NXWindowInput, KeyPressesBecomeAKeyAndACharacterEvent)
{
    struct Case {
        const char* what;
        int keyCode;
        uint32_t character;
        int juce;
        uint32_t key, text;
    } cases[] = {
        {"a", 'a', 'a', 0, 0x20610000u, 0x61u},
        {"shift+A", 0x41, 0x41, 0x01, 0x22410000u, 0x02000041u},
        {"control+B as the back-end delivers it", 2, 2, 0x02, 0x29020000u, 0x09000002u},
        {"alt+x", 'x', 'x', 0x04, 0x24780000u, 0x04000078u},
        {"a key without text", 0x10000 + 0x2A, 0, 0, 0x202A0000u, 0u},
        {"a character beyond 16 bits", 'q', 0x1F600, 0, 0x20710000u, 0xF600u},
    };
    for (const Case& c : cases) {
        const auto records = KeyPressRecords(c.keyCode, c.character, c.juce);
        EXPECT_EQ(records.first.value, c.key) << c.what;
        EXPECT_EQ(records.second.value, c.text) << c.what;
        // Every mask a window builds has one side of each pair only.
        EXPECT_EQ(records.first.modifiers, 0) << c.what;
        EXPECT_EQ(records.second.modifiers, 0) << c.what;
    }
}

TEST(NXWindowInput, ModifierFoldAndSummary)
{
    EXPECT_EQ(FoldKeyModifiers(0x1249, 0x5), 0x1F000005u);
    EXPECT_EQ(FoldKeyModifiers(0, 0x5), 0x5u);
    struct Case {
        uint32_t mask;
        uint8_t summary;
    } cases[] = {{0x18, 0x01}, {0x28, 0x02}, {0x03, 0x04}, {0x05, 0x08}, {0xC0, 0x10},
                 {0x140, 0x20}, {0x600, 0x40}, {0xA00, 0x80}, {0x10, 0}, {0xFFF, 0xFF}, {0x201, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyModifierSummary(c.mask), c.summary) << std::hex << c.mask;
}

// JUCE's message manager and desktop, for the whole test program.
class JuceGui : public ::testing::Environment {
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
const auto* const gJuce = ::testing::AddGlobalTestEnvironment(new JuceGui);

bool dispatchUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

struct MouseCall {
    int kind; // -1 for a move
    int button, keyFlags;
    PointT<int> position;
    int source;
};

// A root window that paints one colour and records what reaches it.
class RecordingRoot : public IRootWindow {
public:
    RecordingRoot() : mRenderer(LRenderer::Create(LRenderer::kJuceRenderer)) {}
    bool ProcessPendingWork(bool) override { return false; }
    void Render(const RgnLight& region) override
    {
        rendered.push_back(RgnLight(region));
        mRenderer->FillRect(RectT<int>(0, 0, mSize.width, mSize.height), Color(0.2f, 0.4f, 0.8f, 1), true);
    }
    void TakeInvalidRegion(RgnLight& out) override
    {
        out.CopyFrom(invalid);
        invalid.Clear();
    }
    void InvalidateAll() override {}
    void RequestClose(int result) override { closes.push_back(result); }
    SizeT<int> GetClientSize() const override { return mSize; }
    void SetSize(const SizeT<int>& size) override { mSize = size; }
    RCPtr<LRenderer> GetRenderer() const override { return mRenderer; }
    OSWindow* GetOSWindow() const override { return mWindow; }
    void SetOSWindow(OSWindow* window) override { mWindow = window; }
    void ProcessMouseMove(const PointT<int>& position, int keyFlags, int source) override
    {
        mouse.push_back({-1, 0, keyFlags, position, source});
    }
    void ProcessMouseButton(int kind, int button, int keyFlags, const PointT<int>& position, int source) override
    {
        mouse.push_back({kind, button, keyFlags, position, source});
    }
    void ProcessKey(const RCPtr<LWindowKeyParam>& key) override { keys.push_back(key->GetValue()); }
    int GetModifierState() const override { return modifierState; }
    PointT<int> GetMousePosition() const override { return mousePosition; }

    int modifierState = 0;
    PointT<int> mousePosition;
    std::vector<MouseCall> mouse;
    std::vector<uint32_t> keys;
    std::vector<int> closes;
    std::vector<RgnLight> rendered;
    RgnLight invalid;

private:
    RCPtr<LRenderer> mRenderer;
    OSWindow* mWindow = nullptr;
    SizeT<int> mSize;
};

class TestFrame : public LFrameworkApp {
public:
    TestFrame() : LFrameworkApp("") {}
    int RunMessageLoop() override { return 0; }
    int MessageBox(const char*, const char*, int) override { return 0; }
    uint32_t GetTickCount() override { return 0; }
    NXRESULT IsKeyDown(int, bool& pressed) override
    {
        pressed = false;
        return NX_OK;
    }
    void OnPowerButtonPressed() override { ++powerPresses; }
    int powerPresses = 0;
};

std::vector<RgnLight::Rect> rectsOf(const RgnLight& region)
{
    std::vector<RgnLight::Rect> rects;
    for (const RgnLight::Node* node = region.GetHead(); node; node = node->next)
        rects.push_back(node->rect);
    return rects;
}

// An OS window on the framebuffer back-end over the fake KMS, its panel
// turned by 90 degrees, with scripted input.
class OSWindowOnPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("nx-oswindow-" + std::to_string(::getpid()));
        const auto base = root / "sys/firmware/devicetree/base";
        std::filesystem::create_directories(base);
        for (const char* name : {"halvorn,panel-rotation", "halvorn,touch-rotation"}) {
            const unsigned char ninety[4] = {0, 0, 0, 90};
            std::ofstream(base / name, std::ios::binary).write(reinterpret_cast<const char*>(ninety), 4);
        }
        auto source = std::make_unique<juce::ScriptedInputSource>();
        input = source.get();
        ASSERT_TRUE(juce::FbBackend::start(
            devices.platform(root.string(), [](juce::MemoryKms& kms) { kms.addOutput(1, juce::kDrmConnectorDsi, 320, 200); },
                             true),
            std::move(source)));
        juce::FbWindow::UseFramebuffer(true);

        frame = new TestFrame;
        mainRoot = new RecordingRoot;
        frame->AddRootWindow(RCPtr<IRootWindow>(mainRoot.Get()));
        window = std::make_unique<OSWindow>(RCPtr<IRootWindow>(mainRoot.Get()), "NX", SizeT<int>(200, 320));
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);
        ASSERT_TRUE(dispatchUntil([&] { return window->GetPaintCount() > 0; }));
    }
    void TearDown() override
    {
        window.reset();
        if (frame) {
            frame->RemoveRootWindow(RCPtr<IRootWindow>(mainRoot.Get()));
            frame = nullptr;
        }
        mainRoot = nullptr;
        juce::FbBackend::stop();
        juce::FbWindow::UseFramebuffer(false);
        std::filesystem::remove_all(root);
    }

    std::filesystem::path root;
    juce::FakeDisplayDevices devices;
    juce::ScriptedInputSource* input = nullptr;
    RCPtr<TestFrame> frame;
    RCPtr<RecordingRoot> mainRoot;
    std::unique_ptr<OSWindow> window;
};

TEST_F(OSWindowOnPanel, AScriptedTapReachesTheRootWindowInWindowCoordinates)
{
    // Panel x 100 of 320, y 50 of 200, turned by 90 degrees: window (50, 220).
    input->tap(100.0 / 320, 50.0 / 200, 0);
    ASSERT_TRUE(dispatchUntil([&] {
        for (const MouseCall& call : mainRoot->mouse)
            if (call.kind == kMouseButtonUp)
                return true;
        return false;
    }));
    std::vector<MouseCall> buttons;
    for (const MouseCall& call : mainRoot->mouse)
        if (call.kind >= 0)
            buttons.push_back(call);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].kind, kMouseButtonDown);
    EXPECT_EQ(buttons[1].kind, kMouseButtonUp);
    for (const MouseCall& call : buttons) {
        EXPECT_EQ(call.button, kMouseLeft);
        EXPECT_EQ(call.keyFlags, 0);
        EXPECT_EQ(call.position, PointT<int>(50, 220));
        EXPECT_EQ(call.source, 0);
    }
    EXPECT_EQ(window->GetLastMousePos(), PointT<int>(50, 220));
    EXPECT_EQ(window->GetMouseButtons(), 0);
}

// The second window must be the active one whatever JUCE's focus order
// makes of two windows shown at once, so it says it is active itself.
class ActiveOSWindow : public OSWindow {
public:
    using OSWindow::OSWindow;
    bool IsActive() const override { return true; }
};

TEST_F(OSWindowOnPanel, OnThePanelTheApplicationIsInTheForegroundAndItsWindowBecomesActive)
{
    EXPECT_TRUE(juce::Process::isForegroundProcess());
    window->toFront(true);
    EXPECT_TRUE(dispatchUntil([&] { return window->IsActive(); }));
    juce::FbBackend::stop();
    EXPECT_FALSE(juce::Process::isForegroundProcess());
}

TEST_F(OSWindowOnPanel, TheActiveRootWindowAnswersForModifiersAndTheMousePosition)
{
    RCPtr<RecordingRoot> second(new RecordingRoot);
    frame->AddRootWindow(RCPtr<IRootWindow>(second.Get()));
    auto active = std::make_unique<ActiveOSWindow>(RCPtr<IRootWindow>(second.Get()), "NX", SizeT<int>(100, 80));
    active->setTopLeftPosition(7, 5);
    active->setVisible(true);
    ASSERT_EQ(frame->GetActiveRootWindow().Get(), static_cast<IRootWindow*>(second.Get()));

    second->modifierState = kMouseRight | 0x08;
    second->mousePosition = PointT<int>(30, 40);
    EXPECT_EQ(frame->GetModifierKeys(), kMouseRight | 0x08);
    const PointT<int> screen = frame->GetMouseScreenPosition();
    EXPECT_EQ(screen, active->ClientToScreen(PointT<int>(30, 40)));
    EXPECT_NE(screen, PointT<int>(30, 40)); // the window's place on the desktop is added
    active.reset(); // takes its root window out of the application
    EXPECT_EQ(frame->GetActiveRootWindow().Get(), nullptr);
}

TEST_F(OSWindowOnPanel, TheWindowsCursorBecomesTheHardwareCursorOfTheScreenUnderTheMouse)
{
    // The screen under the mouse follows the window there.
    input->tap(100.0 / 320, 50.0 / 200, 0);
    ASSERT_TRUE(dispatchUntil([&] {
        return !mainRoot->mouse.empty() && mainRoot->mouse.back().kind == kMouseButtonUp;
    }));
    juce::LinuxFbDisplay* display = juce::LinuxFbDisplay::getInstanceWithoutCreating();
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(display->getScreens().empty());
    juce::DrmScreen& screen = *display->getScreens().front();
    auto* peer = dynamic_cast<juce::LinuxFbComponentPeer*>(window->getPeer());
    ASSERT_NE(peer, nullptr);

    window->SetCursorShape(juce::MouseCursor::DraggingHandCursor);
    ASSERT_NE(peer->cursor, nullptr);
    EXPECT_EQ(screen.getCurrentCursor(), peer->cursor.get());
    EXPECT_EQ(window->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));

    juce::Image image(juce::Image::ARGB, 100, 100, true);
    image.setPixelAt(0, 0, juce::Colours::red);
    window->SetCursorImage(image, {4, 6});
    ASSERT_NE(peer->cursor, nullptr);
    EXPECT_EQ(peer->cursor->hotspotX, 4);
    EXPECT_EQ(peer->cursor->hotspotY, 6);
    EXPECT_EQ(screen.getCurrentCursor(), peer->cursor.get());
    const juce::DrmCursor* fromImage = peer->cursor.get();
    window->SetCursorImage(image, {4, 6});
    EXPECT_EQ(peer->cursor.get(), fromImage); // the same image again: the cached cursor

    // A shape without an image of its own leaves the screen its arrow.
    window->ResetCursor();
    EXPECT_EQ(peer->cursor, nullptr);
    EXPECT_EQ(screen.getCurrentCursor(), nullptr);
    EXPECT_EQ(window->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

TEST_F(OSWindowOnPanel, WheelMovementsReachTheWindowButNotTheRootWindow)
{
    // The mouse position the wheel turns at comes from a tap.
    input->tap(100.0 / 320, 50.0 / 200, 0);
    ASSERT_TRUE(dispatchUntil([&] {
        return !mainRoot->mouse.empty() && mainRoot->mouse.back().kind == kMouseButtonUp;
    }));
    struct WheelCounter : juce::MouseListener {
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
        {
            ++count;
            lastY = wheel.deltaY;
        }
        int count = 0;
        float lastY = 0.0f;
    } counter;
    window->addMouseListener(&counter, true);
    juce::FbInputEvent wheel;
    wheel.type = juce::FbInputEvent::kPointerAxis;
    wheel.axisVertical = 2.0;
    wheel.hasVertical = true;
    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE(turn);
        const size_t before = mainRoot->mouse.size();
        input->push(wheel);
        // The window and its listeners get the wheel in one dispatch: anything
        // it handed on to the root window would already be recorded.
        ASSERT_TRUE(dispatchUntil([&] { return counter.count == turn; }));
        EXPECT_EQ(counter.lastY, -2.0f);
        // JUCE 7 follows every wheel event with a fake mouse move where the
        // mouse already is: a plain move there at most, never a press or a turn.
        for (size_t i = before; i < mainRoot->mouse.size(); ++i) {
            EXPECT_EQ(mainRoot->mouse[i].kind, -1);
            EXPECT_EQ(mainRoot->mouse[i].position, PointT<int>(50, 220));
        }
    }
    EXPECT_TRUE(mainRoot->keys.empty());
    window->removeMouseListener(&counter);
}

TEST_F(OSWindowOnPanel, KeysReachTheRootWindowTwiceAndThePowerKeyTheApplication)
{
    window->grabKeyboardFocus();
    juce::FbInputEvent key;
    key.type = juce::FbInputEvent::kKeyboardKey;
    key.key = 30; // A
    key.pressed = true;
    input->push(key);
    key.pressed = false;
    input->push(key);
    key.key = 116; // power
    key.pressed = true;
    input->push(key);
    ASSERT_TRUE(dispatchUntil([&] { return frame->powerPresses == 1; }));
    EXPECT_EQ(mainRoot->keys, (std::vector<uint32_t>{0x20610000u, 0x61u}));
}

TEST_F(OSWindowOnPanel, CloseButtonsEndTheApplicationOrCloseTheDialog)
{
    RCPtr<RecordingRoot> dialogRoot(new RecordingRoot);
    frame->AddRootWindow(RCPtr<IRootWindow>(dialogRoot.Get()));
    {
        OSWindow dialog(RCPtr<IRootWindow>(dialogRoot.Get()), "Dialog", SizeT<int>(100, 100));
        EXPECT_FALSE(dialog.IsMainWindow());
        EXPECT_TRUE(window->IsMainWindow());
        dialog.closeButtonPressed();
        EXPECT_EQ(dialogRoot->closes, std::vector<int>{2});
        // The power key on a dialog does not reach the application.
        dialog.systemPowerKeyPressed();
        EXPECT_EQ(frame->powerPresses, 0);
    }
    frame->RemoveRootWindow(RCPtr<IRootWindow>(dialogRoot.Get()));

    frame->RegisterForNotification(RCPtr<LNotificationDistributor>(LNotificationCenterManager::GetDefaultCenter().Get()),
                                   "NID_APP_EXIT_REQ", 0);
    window->closeButtonPressed();
    EXPECT_TRUE(mainRoot->closes.empty());
    frame->ProcessPendingNotifications(false);
    EXPECT_TRUE(frame->IsExitRequested());
    EXPECT_TRUE(window->isOnDesktop());
}

TEST_F(OSWindowOnPanel, APaintRendersTheWholeWindowOnlyWhenItsRegionIsTheWholeWindow)
{
    juce::Component* surface = window->getContentComponent();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->getWidth(), 200);
    juce::Image target(juce::Image::ARGB, 200, 320, true);

    struct Case {
        const char* what;
        juce::Rectangle<int> clip;
        std::vector<RgnLight::Rect> expected;
    } cases[] = {
        // The clip and the invalid control leave most of the window alone.
        {"a small clip", {100, 100, 10, 10}, {{10, 10, 30, 30}}},
        // The clip alone covers the window: everything is drawn.
        {"the whole window", {0, 0, 200, 320}, {{0, 0, 200, 320}}},
    };
    for (const Case& c : cases) {
        mainRoot->rendered.clear();
        mainRoot->invalid.AddRect(10, 10, 30, 30);
        juce::Graphics g(target);
        g.reduceClipRegion(c.clip);
        surface->paintEntireComponent(g, true);
        ASSERT_EQ(mainRoot->rendered.size(), 1u) << c.what;
        EXPECT_EQ(rectsOf(mainRoot->rendered[0]), c.expected) << c.what;
    }
}

TEST_F(OSWindowOnPanel, ShowCommandsAndTheClientRectangle)
{
    // The native title bar leaves the whole window to the root window.
    EXPECT_EQ(window->GetClientRect(), RectT<int>(0, 0, 200, 320));
    struct Step {
        unsigned command;
        bool visible, fullScreen;
    } steps[] = {
        {0, false, false}, {5, true, false}, {3, true, true}, {9, true, false}, // 9 only leaves full screen
        {0, false, false}, {9, true, false}, {10, true, false}, {3, true, true}, {1, true, false},
        {6, true, false},  {12, true, false},
    };
    for (const Step& step : steps) {
        window->ShowWindow(step.command);
        EXPECT_EQ(window->isVisible(), step.visible) << step.command;
        EXPECT_EQ(window->isFullScreen(), step.fullScreen) << step.command;
    }
}

TEST_F(OSWindowOnPanel, WindowServicesMoveConvertAndRunAModalLoop)
{
    EXPECT_EQ(window->GetNativeHandle(), nullptr); // no native window on the framebuffer
    window->MoveWindow(RectT<int>(10, 20, 150, 100));
    EXPECT_EQ(window->GetClientRect(), RectT<int>(0, 0, 150, 100));
    EXPECT_EQ(mainRoot->GetClientSize(), SizeT<int>(150, 100));
    EXPECT_EQ(window->GetRenderContext()->bounds, RectT<int>(0, 0, 150, 100));
    EXPECT_EQ(window->ClientToScreen(PointT<int>(5, 5)), PointT<int>(15, 25));
    EXPECT_EQ(window->ScreenToClient(PointT<int>(15, 25)), PointT<int>(5, 5));

    window->setMouseCursor(juce::MouseCursor::WaitCursor);
    EXPECT_EQ(window->ResetCursor(), juce::MouseCursor(juce::MouseCursor::WaitCursor));
    EXPECT_EQ(window->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));

    bool modalInside = false;
    juce::MessageManager::callAsync([&] {
        modalInside = window->IsModal();
        window->EndModal(7);
    });
    EXPECT_EQ(window->RunModalLoop(), 7);
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(window->IsModal());
}

TEST_F(OSWindowOnPanel, ADestroyedWindowTakesItsRootWindowOutOfTheApplication)
{
    EXPECT_EQ(frame->GetRootWindowCount(), 1u);
    window.reset();
    EXPECT_EQ(frame->GetRootWindowCount(), 0u);
    EXPECT_EQ(mainRoot->GetOSWindow(), nullptr);
}

} // namespace
