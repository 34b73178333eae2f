#pragma once
// The display side of the framebuffer back-end. One LinuxFbDisplay per
// process owns the DRM device, the RGA blitter and the console, finds the
// connected outputs and keeps one DrmScreen per output, side by side. Each
// screen collects repaint areas, paints every showing desktop window into
// its back buffer with JUCE's software renderer and hands the buffer to its
// page flipper. JUCE 7's Linux message loop polls the descriptors (through
// LinuxEventLoop's descriptor callbacks) in place of a messaging file of our
// own. Message thread only.

#include "JuceBackend/DrmCursor.h"
#include "JuceBackend/DrmDevice.h"
#include "JuceBackend/PageFlippers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce {

struct PanelRotation {
    int panelDegrees = 0;
    int touchRotation = 0; // 0..3 for 0, 90, 180, 270 degrees
};

// The rotation of the panel and its touch layer from the device tree
// (halvorn,panel-rotation / halvorn,touch-rotation, else the board's
// compatible string), below the platform's root prefix.
PanelRotation readPanelRotation(const FbPlatform& platform);

class DrmScreen : public Timer, public FlipTarget {
public:
    struct RenderTarget {
        Image image;
        RectangleList<int> dirty; // global coordinates not yet painted into this buffer
    };

    DrmScreen(DrmDevice& device, std::unique_ptr<DrmPageFlipper> flipper, const DrmConnectorInfo& connector,
              uint32_t crtcId, const DrmMode& mode, Rectangle<int> logicalBounds, int touchRotation);
    ~DrmScreen() override;

    void repaint(Rectangle<int> area);
    bool renderFrame();
    void timerCallback() override;
    void flipCompleted() override;
    void setCrtc(uint32_t framebufferId) override;
    uint32_t getCrtcId() const override { return crtcId; }
    bool setCursor(DrmCursor* cursor);
    void setCursorPosition(int x, int y);

    DrmPageFlipper& getFlipper() { return *flipper; }
    const DrmConnectorInfo& getConnector() const { return connector; }
    Rectangle<int> getBounds() const { return bounds; }
    void setPosition(Point<int> position) { bounds.setPosition(position); }
    int getTouchRotation() const { return touchRotation; }
    bool isFlipPending() const { return flipPending; }
    bool isCursorVisible() const { return cursorVisible; }
    void setCursorVisible(bool visible) { cursorVisible = visible; }
    DrmCursor* getCurrentCursor() const { return currentCursor.get(); }
    const DrmMode& getMode() const { return mode; }

private:
    bool paint(RenderTarget& target);

    DrmDevice& device;
    std::unique_ptr<DrmPageFlipper> flipper;
    DrmConnectorInfo connector;
    uint32_t crtcId;
    DrmMode mode;
    bool flipPending = false;
    std::vector<std::unique_ptr<RenderTarget>> renderTargets;
    DrmCursor::Ptr defaultCursor;
    DrmCursor::Ptr currentCursor;
    int cursorX, cursorY;
    Rectangle<int> bounds;
    int touchRotation;
    bool cursorVisible = false;
};

class LinuxFbDisplay {
public:
    static LinuxFbDisplay* getInstance();
    static LinuxFbDisplay* getInstanceWithoutCreating();

    // The devices to use; before open. The unit's by default.
    void setPlatform(FbPlatform platform);
    const FbPlatform& getPlatform() const { return platform; }

    // False leaves nothing open and the console in the mode it had.
    bool open();
    // Gives up the devices, restores the console and deletes the instance.
    void close();

    void configureScreens();
    void setMousePosition(int x, int y);
    void repaintAll(Rectangle<int> area);
    bool handleDrmEvents();
    bool handleRgaEvents();
    void handleHotplug();

    const std::vector<std::unique_ptr<DrmScreen>>& getScreens() const { return screens; }
    DrmScreen* getFirstScreen() const { return screens.empty() ? nullptr : screens.front().get(); }
    int getMouseX() const { return mouseX; }
    int getMouseY() const { return mouseY; }
    DrmDevice* getDrm() const { return drm.get(); }
    RgaDevice* getRga() const { return rga.get(); }
    bool hasPointerDevices() const { return pointerDevices > 0; }
    void setPointerDeviceCount(int count) { pointerDevices = count; }

private:
    LinuxFbDisplay();
    ~LinuxFbDisplay();
    void shutDownDevices();

    FbPlatform platform;
    std::unique_ptr<DrmDevice> drm;
    std::unique_ptr<RgaDevice> rga;
    std::unique_ptr<ConsoleDevice> console;
    std::unique_ptr<HotplugMonitor> hotplug;
    int savedKdMode = kKdText;
    bool consoleSwitched = false;
    bool master = false;
    bool fdsRegistered = false;
    std::vector<std::unique_ptr<DrmScreen>> screens;
    int pointerDevices = 0;
    int mouseX = 0, mouseY = 0;
};

} // namespace juce
