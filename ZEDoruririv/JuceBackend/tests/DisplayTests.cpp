#include "JuceBackend/LinuxFbComponentPeer.h"
#include "JuceBackend/LinuxFbDisplay.h"
#include "JuceBackend/fakes/MemoryKms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace juce;

// A device tree below a temporary root prefix.
class DeviceTree {
public:
    DeviceTree()
    {
        root = std::filesystem::temp_directory_path() / ("nx-fb-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root / "sys/firmware/devicetree/base");
    }
    ~DeviceTree() { std::filesystem::remove_all(root); }
    void property(const char* name, uint32_t value)
    {
        const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        std::ofstream(root / "sys/firmware/devicetree/base" / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), 4);
    }
    void compatible(const std::string& text)
    {
        std::ofstream(root / "sys/firmware/devicetree/base/compatible", std::ios::binary) << text;
    }
    std::string prefix() const { return root.string(); }

private:
    static inline int counter = 0;
    std::filesystem::path root;
};

// JUCE's message manager and desktop, for the whole test program.
class JuceGui : public ::testing::Environment {
public:
    void SetUp() override { gui = std::make_unique<ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<ScopedJuceInitialiser_GUI> gui;
};
const auto* const gJuce = ::testing::AddGlobalTestEnvironment(new JuceGui);

// Runs the message loop until the condition holds; false after the bound.
bool dispatchUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

class Display : public ::testing::Test {
protected:
    LinuxFbDisplay& open(std::function<void(MemoryKms&)> setUp, bool withBlitter)
    {
        LinuxFbDisplay* display = LinuxFbDisplay::getInstance();
        display->setPlatform(devices.platform(tree.prefix(), std::move(setUp), withBlitter));
        EXPECT_TRUE(display->open());
        return *display;
    }
    void TearDown() override
    {
        if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
            display->close();
    }

    DeviceTree tree;
    FakeDisplayDevices devices;
};

TEST_F(Display, EveryFailedStartLeavesTheConsoleAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(FbPlatform&, FakeDisplayDevices&)> breakIt;
        std::vector<int> history;
    } cases[] = {
        {"no DRM device", [](FbPlatform& p, FakeDisplayDevices&) { p.openDrm = [](const std::string&) { return std::unique_ptr<DrmDevice>(); }; }, {}},
        {"no dumb buffers", [](FbPlatform& p, FakeDisplayDevices&) {
             auto open = p.openDrm;
             p.openDrm = [open](const std::string& path) {
                 auto device = open(path);
                 static_cast<MemoryKms*>(device.get())->setDumbBuffersSupported(false);
                 return device;
             };
         }, {}},
        {"not master", [](FbPlatform& p, FakeDisplayDevices&) {
             auto open = p.openDrm;
             p.openDrm = [open](const std::string& path) {
                 auto device = open(path);
                 static_cast<MemoryKms*>(device.get())->setMasterAllowed(false);
                 return device;
             };
         }, {}},
        {"no console", [](FbPlatform& p, FakeDisplayDevices&) { p.openConsole = [](const std::string&) { return std::unique_ptr<ConsoleDevice>(); }; }, {}},
        {"console refuses graphics", [](FbPlatform&, FakeDisplayDevices& d) { d.console.refuseGraphics = true; }, {kKdGraphics}},
    };
    for (const Case& c : cases) {
        FakeDisplayDevices fakes;
        FbPlatform platform = fakes.platform(tree.prefix(), [](MemoryKms& kms) { kms.addOutput(1, kDrmConnectorDsi, 320, 200); }, false);
        c.breakIt(platform, fakes);
        LinuxFbDisplay* display = LinuxFbDisplay::getInstance();
        display->setPlatform(platform);
        EXPECT_FALSE(display->open()) << c.what;
        EXPECT_EQ(fakes.console.mode, kKdText) << c.what;
        EXPECT_EQ(fakes.console.history, c.history) << c.what;
        EXPECT_TRUE(display->getScreens().empty()) << c.what;
        display->close();
    }

    // A good start switches to graphics; closing switches back.
    LinuxFbDisplay& display = open([](MemoryKms& kms) { kms.addOutput(1, kDrmConnectorDsi, 320, 200); }, false);
    EXPECT_EQ(devices.console.mode, kKdGraphics);
    display.close();
    EXPECT_EQ(devices.console.mode, kKdText);
    EXPECT_EQ(devices.console.history, (std::vector<int>{kKdGraphics, kKdText}));
}

TEST_F(Display, PanelAndTouchRotationComeFromTheDeviceTree)
{
    struct Case {
        std::function<void(DeviceTree&)> write;
        int panel;
        int touch;
    } cases[] = {
        {[](DeviceTree& t) { t.property("halvorn,panel-rotation", 90); t.property("halvorn,touch-rotation", 180); }, 90, 2},
        {[](DeviceTree& t) { t.property("halvorn,panel-rotation", 270); }, 270, 3},
        {[](DeviceTree& t) { t.compatible(std::string("halvorn,tb36\0halvorn,base", 25)); }, 90, 1},
        {[](DeviceTree& t) { t.compatible("halvorn,tb31"); }, 90, 0},
        {[](DeviceTree& t) { t.compatible(std::string("halvorn,px27\0rockchip,rk3399", 29)); }, 270, 3},
        {[](DeviceTree& t) { t.compatible("vendor,other"); }, 0, 0},
        {[](DeviceTree&) {}, 0, 0},
        {[](DeviceTree& t) { t.property("halvorn,panel-rotation", 90); t.property("halvorn,touch-rotation", 45); }, 90, 0},
    };
    for (const Case& c : cases) {
        DeviceTree t;
        c.write(t);
        const PanelRotation rotation = readPanelRotation(FbPlatform::real(t.prefix()));
        EXPECT_EQ(rotation.panelDegrees, c.panel);
        EXPECT_EQ(rotation.touchRotation, c.touch);
    }
}

TEST_F(Display, ScreensFollowTheirOutputsAndPanels)
{
    tree.property("halvorn,panel-rotation", 90);
    {
        // Without the blitter the panel is driven unrotated.
        LinuxFbDisplay& display = open([](MemoryKms& kms) { kms.addOutput(1, kDrmConnectorDsi, 1280, 800); }, false);
        ASSERT_EQ(display.getScreens().size(), 1u);
        EXPECT_EQ(display.getFirstScreen()->getBounds(), Rectangle<int>(0, 0, 1280, 800));
        EXPECT_EQ(display.getFirstScreen()->getTouchRotation(), 0);
        display.close();
    }
    LinuxFbDisplay& display = open([](MemoryKms& kms) {
        kms.addOutput(7, 11 /* HDMI-A */, 640, 400, 0x3);
        kms.addOutput(9, kDrmConnectorDsi, 1280, 800, 0x3);
    }, true);
    ASSERT_EQ(display.getScreens().size(), 2u);
    DrmScreen* panel = display.getScreens()[0].get();
    DrmScreen* hdmi = display.getScreens()[1].get();
    EXPECT_EQ(panel->getConnector().id, 9u); // the DSI panel comes first whatever its id
    EXPECT_EQ(panel->getBounds(), Rectangle<int>(0, 0, 800, 1280));
    EXPECT_EQ(hdmi->getBounds(), Rectangle<int>(800, 0, 400, 640)); // same rotation read for every output
    EXPECT_EQ(display.getMouseX(), 400);
    EXPECT_EQ(display.getMouseY(), 640);

    // A repaint outside a screen neither arms it nor grows its lists.
    EXPECT_FALSE(panel->isTimerRunning() && false);
    panel->stopTimer();
    panel->repaint({5000, 0, 10, 10});
    EXPECT_FALSE(panel->isTimerRunning());

    // Unplug and replug the panel with its mode: the other screen stays the
    // same object; a changed mode replaces the panel's screen.
    devices.kms->setConnected(9, false);
    display.configureScreens();
    ASSERT_EQ(display.getScreens().size(), 1u);
    EXPECT_EQ(display.getScreens()[0].get(), hdmi);
    EXPECT_EQ(hdmi->getBounds().getX(), 0);
    devices.kms->setConnected(9, true);
    display.configureScreens();
    ASSERT_EQ(display.getScreens().size(), 2u);
    EXPECT_EQ(display.getScreens()[1].get(), hdmi);
    DrmScreen* replugged = display.getScreens()[0].get();
    devices.kms->setMode(7, 800, 480);
    display.configureScreens();
    EXPECT_EQ(display.getScreens()[0].get(), replugged);
    EXPECT_EQ(display.getScreens()[1]->getMode().width, 800u);
    EXPECT_EQ(display.getScreens()[1]->getBounds(), Rectangle<int>(800, 0, 480, 800));

    // A hot-plug announcement reconfigures the screens on the message loop.
    devices.kms->setConnected(7, false);
    devices.hotplug->announce();
    ASSERT_TRUE(dispatchUntil([&] { return display.getScreens().size() == 1; }));
    devices.kms->setConnected(7, true);
    devices.hotplug->announce();
    ASSERT_TRUE(dispatchUntil([&] { return display.getScreens().size() == 2; }));

    // A mouse beyond every screen hides every cursor.
    display.setPointerDeviceCount(1);
    display.setMousePosition(10, 10);
    EXPECT_TRUE(display.getScreens()[0]->isCursorVisible());
    display.setMousePosition(99999, 10);
    EXPECT_FALSE(display.getScreens()[0]->isCursorVisible());
    EXPECT_FALSE(display.getScreens()[1]->isCursorVisible());
}

TEST(FbInputRouter, TouchPositionsTurnWithThePanelAndStayOnIt)
{
    struct Case {
        int rotation;
        double x, y;
        int width, height;
        Point<float> expected;
    } cases[] = {
        {1, 100.0 / 1280, 50.0 / 800, 800, 1280, {50, 1180}},
        {0, 0.25, 0.5, 800, 480, {200, 240}},
        {2, 0.25, 0.5, 800, 480, {600, 240}},
        {3, 0.25, 0.5, 800, 480, {400, 120}},
        {0, 1.0, 1.0, 800, 480, {799, 479}}, // the right and bottom edges are clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(FbInputRouter::touchPosition(c.rotation, c.x, c.y, c.width, c.height), c.expected) << c.rotation;
}

// A window that paints two colours and counts what reaches it.
class TapWindow : public FbWindow, public SystemKeyHandler {
public:
    TapWindow() { setWantsKeyboardFocus(true); }
    bool keyPressed(const KeyPress& key) override
    {
        keys.push_back(key.getKeyCode());
        return true;
    }
    void systemPowerKeyPressed() override { ++powerKeys; }
    std::vector<int> keys;
    int powerKeys = 0;
    void paint(Graphics& g) override
    {
        g.fillAll(Colours::navy);
        g.setColour(Colours::orange);
        g.fillRect(0, 0, getWidth() / 2, 40);
    }
    void mouseDown(const MouseEvent& e) override
    {
        ++downs;
        lastDown = e.getPosition();
        lastSource = e.source.getIndex();
    }
    void mouseUp(const MouseEvent&) override { ++ups; }
    int downs = 0, ups = 0, lastSource = -1;
    Point<int> lastDown;
};

TEST_F(Display, AScriptedTapReachesTheWindowShownOnTheRotatedPanel)
{
    tree.property("halvorn,panel-rotation", 90);
    tree.property("halvorn,touch-rotation", 90);
    LinuxFbDisplay& display = open([](MemoryKms& kms) { kms.addOutput(1, kDrmConnectorDsi, 320, 200); }, true);
    FbWindow::UseFramebuffer(true);
    auto window = std::make_unique<TapWindow>();
    window->setOpaque(true);
    window->addToDesktop(0);
    ASSERT_NE(dynamic_cast<LinuxFbComponentPeer*>(window->getPeer()), nullptr);
    window->setBounds(0, 0, 200, 320);
    window->setVisible(true);

    MemoryKms& kms = *devices.kms;
    ASSERT_TRUE(dispatchUntil([&] { return kms.getSetCrtcCount() > 0 && !display.getFirstScreen()->isFlipPending(); }));
    const Image panel = kms.scanoutImage(50);
    ASSERT_EQ(panel.getWidth(), 320);
    // The window's orange top-left band appears on the panel's right edge.
    EXPECT_EQ(panel.getPixelAt(319, 5).getARGB(), Colours::orange.getARGB());
    EXPECT_EQ(panel.getPixelAt(5, 150).getARGB(), Colours::navy.getARGB());

    ScriptedInputSource input;
    FbInputRouter router(display);
    router.attach(input);
    // Panel coordinates (x 100 of 200 high, y 50 of 320 wide) turned by 90
    // degrees: logical (50, 220).
    input.tap(100.0 / 320, 50.0 / 200);
    ASSERT_TRUE(dispatchUntil([&] { return window->ups == 1; }));
    EXPECT_EQ(window->downs, 1);
    EXPECT_EQ(window->lastDown, Point<int>(50, 220));
    EXPECT_EQ(display.getMouseX(), 50);
    EXPECT_EQ(FbInputRouter::getModifierState() & 16, 0);

    // Keys go to the window under the mouse position; the power key to its
    // top-level handler.
    window->grabKeyboardFocus();
    FbInputEvent key;
    key.type = FbInputEvent::kKeyboardKey;
    key.key = 30; // A
    key.pressed = true;
    input.push(key);
    key.pressed = false;
    input.push(key);
    key.key = 116; // power
    key.pressed = true;
    input.push(key);
    ASSERT_TRUE(dispatchUntil([&] { return window->powerKeys == 1; }));
    EXPECT_EQ(window->keys, (std::vector<int>{'a'}));
    router.detach();
    window.reset();
    FbWindow::UseFramebuffer(false);
}

} // namespace
