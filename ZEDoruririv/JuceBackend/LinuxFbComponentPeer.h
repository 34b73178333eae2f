#pragma once
// The window side of the framebuffer back-end: the ComponentPeer of every
// desktop window, a rectangle on the virtual desktop that the screens paint,
// and the mapping of input events (touch with several fingers, absolute
// pointers, wheels) to JUCE mouse events. JUCE 7 lets a component choose its
// peer (Component::createNewPeer), so windows opt in through FbWindow
// instead of a replaced windowing file. Message thread only.

#include "JuceBackend/FbKeyboard.h"
#include "JuceBackend/LinuxFbDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <deque>
#include <map>

namespace juce {

class LinuxFbComponentPeer : public ComponentPeer {
public:
    LinuxFbComponentPeer(Component& component, int styleFlags);
    ~LinuxFbComponentPeer() override;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool shouldBeVisible) override;
    void setTitle(const String&) override {}
    void setBounds(const Rectangle<int>& newBounds, bool isNowFullScreen) override;
    Rectangle<int> getBounds() const override { return bounds; }
    Point<float> localToGlobal(Point<float> relativePosition) override { return relativePosition + bounds.getPosition().toFloat(); }
    Point<float> globalToLocal(Point<float> screenPosition) override { return screenPosition - bounds.getPosition().toFloat(); }
    using ComponentPeer::globalToLocal;
    using ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool shouldBeFullScreen) override;
    bool isFullScreen() const override { return fullScreen; }
    void setIcon(const Image&) override {}
    bool contains(Point<int> localPos, bool trueIfInAChildWindow) const override;
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return true; }
    void toFront(bool) override {}
    void toBehind(ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired(Point<int>, TextInputTarget&) override {}
    void repaint(const Rectangle<int>& area) override;
    void performAnyPendingRepaintsNow() override;
    void setAlpha(float) override {}
    StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }

    // The cursor shown while the mouse is over this window; null shows the
    // screen's default arrow.
    DrmCursor::Ptr cursor;

private:
    Rectangle<int> bounds;
    bool fullScreen = false;
    bool visible = false;
};

// A top-level window that lives on the framebuffer back-end when it is
// selected (NX_BACKEND=framebuffer, or UseFramebuffer), and on JUCE's stock
// X11 peer otherwise.
class FbWindow : public Component {
public:
    static void UseFramebuffer(bool on);
    static bool IsFramebufferSelected();
    ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;
};

// One input event as the back-end uses it; libinput's event types.
struct FbInputEvent {
    enum Type : int {
        kKeyboardKey = 300,
        kPointerMotionAbsolute = 401,
        kPointerAxis = 403,
        kTouchDown = 500,
        kTouchUp = 501,
        kTouchMotion = 502,
        kTouchCancel = 503,
    };
    int type = 0;
    int slot = 0;
    // Absolute positions as fractions of the panel (libinput's transformed
    // coordinates divided by the size asked for).
    double x = 0.0;
    double y = 0.0;
    uint32_t timeMs = 0;
    uint32_t key = 0; // evdev key code
    bool pressed = false;
    double axisHorizontal = 0.0;
    double axisVertical = 0.0;
    bool hasHorizontal = false;
    bool hasVertical = false;
};

// Where input events come from: libinput on the unit, a script in tests.
class FbInputSource {
public:
    virtual ~FbInputSource() = default;
    virtual int getFd() const = 0;
    // Reads what the descriptor announced; then next() hands the events out.
    virtual void dispatch() = 0;
    virtual bool next(FbInputEvent& event) = 0;
};

class ScriptedInputSource : public FbInputSource {
public:
    ScriptedInputSource();
    ~ScriptedInputSource() override;
    void push(const FbInputEvent& event);
    // A finger down and up at a fraction of the panel.
    void tap(double x, double y, int slot = 0, uint32_t timeMs = 1000);
    int getFd() const override { return eventFd; }
    void dispatch() override;
    bool next(FbInputEvent& event) override;

private:
    int eventFd;
    std::deque<FbInputEvent> events;
};

// Maps input events to the windows under them.
class FbInputRouter {
public:
    explicit FbInputRouter(LinuxFbDisplay& display);
    ~FbInputRouter();

    // Attaches the source to JUCE's message loop; events then arrive there.
    void attach(FbInputSource& source);
    void detach();
    void handleInputEvent(const FbInputEvent& event);
    // Drains the source now (what the message loop does when it is readable).
    bool dispatchPending();

    // Position of a touch on the first screen for a touch rotation, clamped
    // to the screen (right and bottom only).
    static Point<float> touchPosition(int touchRotation, double xFraction, double yFraction, int width, int height);

    static ModifierKeys::Flags getModifierState();

private:
    void handleTouch(const FbInputEvent& event);
    void handlePointer(const FbInputEvent& event);
    void handleWheel(const FbInputEvent& event);
    void handleKey(const FbInputEvent& event);

    LinuxFbDisplay& display;
    FbInputSource* source = nullptr;
    FbKeyboard keyboard;
    std::map<int, Point<float>> touchPositions;
    std::map<int, ComponentPeer*> touchPeers;
};

} // namespace juce
