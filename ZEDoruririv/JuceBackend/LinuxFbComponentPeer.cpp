#include "JuceBackend/LinuxFbComponentPeer.h"

#include "JuceBackend/DrmCursorHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace juce {

namespace {

int gModifierState = 0; // shift 1, ctrl 2, alt 4, left button 16
constexpr int kButtonMask = 0x70;
constexpr int kLeftButton = 16;
int gFramebufferSelected = -1; // -1: from NX_BACKEND

ComponentPeer* peerAt(Point<int> position, Component** componentOut = nullptr)
{
    Component* component = Desktop::getInstance().findComponentAt(position);
    if (componentOut)
        *componentOut = component;
    return component != nullptr ? component->getPeer() : nullptr;
}

} // namespace

//==============================================================================
LinuxFbComponentPeer::LinuxFbComponentPeer(Component& c, int styleFlags) : ComponentPeer(c, styleFlags)
{
    handleFocusGain();
}

LinuxFbComponentPeer::~LinuxFbComponentPeer()
{
    if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
        display->repaintAll(bounds);
}

void LinuxFbComponentPeer::setVisible(bool shouldBeVisible)
{
    if (visible == shouldBeVisible)
        return;
    visible = shouldBeVisible;
    if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
        display->repaintAll(bounds);
}

void LinuxFbComponentPeer::setBounds(const Rectangle<int>& newBounds, bool isNowFullScreen)
{
    repaint(bounds.withZeroOrigin());
    if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
        display->repaintAll(bounds);
    bounds = newBounds;
    fullScreen = isNowFullScreen;
    repaint(bounds.withZeroOrigin());
    handleMovedOrResized();
}

void LinuxFbComponentPeer::setFullScreen(bool shouldBeFullScreen)
{
    Rectangle<int> target;
    if (shouldBeFullScreen) {
        // The screens are the desktop: the first one is the main display.
        if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
            if (auto* screen = display->getFirstScreen())
                target = screen->getBounds();
    } else {
        target = lastNonFullscreenBounds.isEmpty() ? bounds : lastNonFullscreenBounds;
    }
    if (!target.isEmpty())
        setBounds(target, shouldBeFullScreen);
    component.repaint();
}

bool LinuxFbComponentPeer::contains(Point<int> localPos, bool) const
{
    if (!bounds.withZeroOrigin().contains(localPos))
        return false;
    auto& desktop = Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        Component* other = desktop.getComponent(i);
        if (other == &component)
            break;
        if (auto* peer = other->getPeer())
            if (peer->getBounds().contains(localPos + bounds.getPosition()))
                return false;
    }
    return true;
}

void LinuxFbComponentPeer::repaint(const Rectangle<int>& area)
{
    const Rectangle<int> clipped = area.getIntersection(bounds.withZeroOrigin());
    if (clipped.isEmpty())
        return;
    if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
        display->repaintAll(clipped + bounds.getPosition());
}

void LinuxFbComponentPeer::performAnyPendingRepaintsNow()
{
    if (auto* display = LinuxFbDisplay::getInstanceWithoutCreating())
        for (auto& screen : display->getScreens())
            screen->renderFrame();
}

//==============================================================================
void FbWindow::UseFramebuffer(bool on) { gFramebufferSelected = on ? 1 : 0; }

bool FbWindow::IsFramebufferSelected()
{
    if (gFramebufferSelected < 0) {
        const char* backend = std::getenv("NX_BACKEND");
        gFramebufferSelected = backend != nullptr && std::strcmp(backend, "framebuffer") == 0 ? 1 : 0;
    }
    return gFramebufferSelected == 1;
}

ComponentPeer* FbWindow::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
    if (!IsFramebufferSelected())
        return Component::createNewPeer(styleFlags, nativeWindowToAttachTo);
    return new LinuxFbComponentPeer(*this, styleFlags);
}

//==============================================================================
ScriptedInputSource::ScriptedInputSource() : eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ScriptedInputSource::~ScriptedInputSource() { ::close(eventFd); }

void ScriptedInputSource::push(const FbInputEvent& event)
{
    events.push_back(event);
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(eventFd, &one, sizeof one);
}

void ScriptedInputSource::tap(double x, double y, int slot, uint32_t timeMs)
{
    FbInputEvent down;
    down.type = FbInputEvent::kTouchDown;
    down.slot = slot;
    down.x = x;
    down.y = y;
    down.timeMs = timeMs;
    push(down);
    FbInputEvent up = down;
    up.type = FbInputEvent::kTouchUp;
    up.timeMs = timeMs + 50;
    push(up);
}

void ScriptedInputSource::dispatch()
{
    uint64_t value;
    while (::read(eventFd, &value, sizeof value) > 0) {
    }
}

bool ScriptedInputSource::next(FbInputEvent& event)
{
    if (events.empty())
        return false;
    event = events.front();
    events.pop_front();
    return true;
}

//==============================================================================
FbInputRouter::FbInputRouter(LinuxFbDisplay& d) : display(d)
{
    if (!keyboard.create())
        std::abort(); // no keymap: the unit would take no key at all
}

FbInputRouter::~FbInputRouter() { detach(); }

void FbInputRouter::attach(FbInputSource& s)
{
    detach();
    source = &s;
    LinuxEventLoop::registerFdCallback(s.getFd(), [this](int) { dispatchPending(); });
}

void FbInputRouter::detach()
{
    if (source)
        LinuxEventLoop::unregisterFdCallback(source->getFd());
    source = nullptr;
}

bool FbInputRouter::dispatchPending()
{
    if (!source)
        return false;
    source->dispatch();
    bool handled = false;
    FbInputEvent event;
    while (source->next(event)) {
        handleInputEvent(event);
        handled = true;
    }
    return handled;
}

ModifierKeys::Flags FbInputRouter::getModifierState() { return static_cast<ModifierKeys::Flags>(gModifierState); }

Point<float> FbInputRouter::touchPosition(int rotation, double xf, double yf, int w, int h)
{
    const double W = w, H = h;
    double x = 0, y = 0;
    switch (rotation) {
    case 1: x = yf * W; y = H - xf * H; break;
    case 2: x = W - xf * W; y = H - yf * H; break;
    case 3: x = W - yf * W; y = xf * H; break;
    default: x = xf * W; y = yf * H; break;
    }
    x = std::min(x, W - 1);
    y = std::min(y, H - 1);
    return {static_cast<float>(x), static_cast<float>(y)};
}

void FbInputRouter::handleInputEvent(const FbInputEvent& event)
{
    switch (event.type) {
    case FbInputEvent::kTouchDown:
    case FbInputEvent::kTouchUp:
    case FbInputEvent::kTouchMotion:
    case FbInputEvent::kTouchCancel: handleTouch(event); break;
    case FbInputEvent::kPointerMotionAbsolute: handlePointer(event); break;
    case FbInputEvent::kPointerAxis: handleWheel(event); break;
    case FbInputEvent::kKeyboardKey: handleKey(event); break;
    default: break;
    }
}

void FbInputRouter::handleTouch(const FbInputEvent& event)
{
    DrmScreen* screen = display.getFirstScreen();
    if (!screen || !screen->getFlipper().isScanningOut())
        return;
    const int slot = event.slot;
    const bool down = event.type == FbInputEvent::kTouchDown;
    const bool moving = event.type == FbInputEvent::kTouchMotion;
    Point<float> position;
    if (down || moving) {
        position = touchPosition(screen->getTouchRotation(), event.x, event.y, screen->getBounds().getWidth(),
                                 screen->getBounds().getHeight());
        touchPositions[slot] = position;
    } else if (auto it = touchPositions.find(slot); it != touchPositions.end()) {
        position = it->second;
    }
    const Point<int> whole = position.toInt();
    if (slot == 0)
        display.setMousePosition(whole.x, whole.y);

    ComponentPeer* peer = nullptr;
    if (down) {
        peer = peerAt(whole);
        if (!peer)
            return;
        touchPeers[slot] = peer;
    } else {
        auto it = touchPeers.find(slot);
        if (it == touchPeers.end())
            return;
        peer = it->second;
        if (!ComponentPeer::isValidPeer(peer)) {
            touchPeers.erase(it);
            return;
        }
    }
    const int64 time = static_cast<int64>(event.timeMs);
    const Point<float> local = (whole - peer->getBounds().getPosition()).toFloat();
    // JUCE 7's stock Linux source list makes no touch sources, so the first
    // finger drives the mouse source; further fingers go out as touch
    // sources, which JUCE only accepts where its platform code allows them.
    const auto sourceType = slot == 0 ? MouseInputSource::InputSourceType::mouse : MouseInputSource::InputSourceType::touch;
    const auto deliver = [&](int modifiers) {
        peer->handleMouseEvent(sourceType, local, ModifierKeys(modifiers),
                               MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, time, {}, slot);
    };
    if (down) {
        const int released = gModifierState & ~kButtonMask;
        gModifierState = released | kLeftButton;
        deliver(released);
        if (ComponentPeer::isValidPeer(peer))
            deliver(gModifierState);
    } else if (moving) {
        deliver(gModifierState);
    } else {
        touchPeers.erase(slot);
        const int released = gModifierState & ~kButtonMask;
        if (touchPeers.empty())
            gModifierState = released;
        deliver(released);
    }
}

void FbInputRouter::handlePointer(const FbInputEvent& event)
{
    DrmScreen* screen = display.getFirstScreen();
    if (!screen)
        return;
    const int x = static_cast<int>(event.x * screen->getBounds().getWidth());
    const int y = static_cast<int>(event.y * screen->getBounds().getHeight());
    display.setMousePosition(x, y);
    updateCursorUnderMouse();
    const Point<int> mouse(display.getMouseX(), display.getMouseY());
    if (ComponentPeer* peer = peerAt(mouse))
        peer->handleMouseEvent(MouseInputSource::InputSourceType::mouse, (mouse - peer->getBounds().getPosition()).toFloat(),
                               ModifierKeys(gModifierState), MouseInputSource::defaultPressure,
                               MouseInputSource::defaultOrientation, static_cast<int64>(event.timeMs));
}

void FbInputRouter::handleWheel(const FbInputEvent& event)
{
    MouseWheelDetails wheel;
    wheel.deltaX = event.hasHorizontal ? static_cast<float>(event.axisHorizontal) : 0.0f;
    wheel.deltaY = event.hasVertical ? -static_cast<float>(event.axisVertical) : 0.0f;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    const Point<int> mouse(display.getMouseX(), display.getMouseY());
    if (ComponentPeer* peer = peerAt(mouse))
        peer->handleMouseWheel(MouseInputSource::InputSourceType::mouse, (mouse - peer->getBounds().getPosition()).toFloat(),
                               static_cast<int64>(event.timeMs), wheel);
}

void FbInputRouter::handleKey(const FbInputEvent& event)
{
    keyboard.setModifierState(gModifierState);
    const FbKeyboard::Result r = keyboard.handleKey(event.key, event.pressed);
    gModifierState = keyboard.getModifierState();
    // JUCE 7 reads the current modifiers from its own static; the stock
    // platform hook that would ask us is not ours to replace.
    ModifierKeys::currentModifiers = ModifierKeys(gModifierState);
    Component* component = nullptr;
    ComponentPeer* peer = peerAt({display.getMouseX(), display.getMouseY()}, &component);
    if (r.systemKey) {
        Component* top = component != nullptr ? component->getTopLevelComponent() : nullptr;
        if (auto* handler = dynamic_cast<SystemKeyHandler*>(top))
            handler->systemPowerKeyPressed();
        else
            std::fputs("**** Component failed to handle system key\n", stderr);
        return;
    }
    if (!peer)
        return;
    if (r.modifiersChanged)
        peer->handleModifierKeysChange();
    if (r.keyDownChange)
        peer->handleKeyUpOrDown(r.down);
    if (r.keyPressed)
        peer->handleKeyPress(r.keyCode, r.character);
}

} // namespace juce
