#include "JuceBackend/LinuxFbDisplay.h"

#include "JuceBackend/DrmCursorHooks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>

namespace juce {

namespace {

std::mutex gInstanceLock;
LinuxFbDisplay* gInstance = nullptr;
bool gCreating = false;

bool readBigEndian32(const std::string& path, int& value)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[4];
    if (!in || !in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = static_cast<int>(static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                             static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
    return true;
}

int touchRotationOf(int degrees)
{
    switch (degrees) {
    case 0: return 0;
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: jassertfalse; return 0;
    }
}

// The arrow every screen shows by default.
DrmCursor::Ptr makeDefaultCursor(DrmDevice& device)
{
    DrmCursor::Ptr cursor(new DrmCursor(device));
    if (!cursor->createBuffer())
        return nullptr;
    Image image = cursor->mapImage();
    if (image.isValid()) {
        Graphics g(image);
        drawOutlined(g, arrowCursorPath());
    }
    cursor->hotspotX = kArrowHotspotX;
    cursor->hotspotY = kArrowHotspotY;
    return cursor;
}

} // namespace

PanelRotation readPanelRotation(const FbPlatform& platform)
{
    PanelRotation rotation;
    int panel = 0;
    if (readBigEndian32(platform.path("/sys/firmware/devicetree/base/halvorn,panel-rotation"), panel)) {
        rotation.panelDegrees = panel;
        int touch = panel;
        readBigEndian32(platform.path("/sys/firmware/devicetree/base/halvorn,touch-rotation"), touch);
        rotation.touchRotation = touchRotationOf(touch);
        return rotation;
    }
    std::ifstream in(platform.path("/sys/firmware/devicetree/base/compatible"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Row {
        std::vector<const char*> names;
        int panel, touch;
    };
    static const Row rows[] = {
        {{"halvorn,dl45"}, 90, 0},
        {{"halvorn,tb31"}, 90, 0},
        {{"halvorn,tb36"}, 90, 90},
        {{"halvorn,dl48", "halvorn,dl4a", "halvorn,dl4b", "halvorn,dl4k", "halvorn,em52", "halvorn,rv62", "halvorn,rv64",
          "halvorn,nb58", "halvorn,tf27", "halvorn,tf28", "halvorn,tf31", "halvorn,tf32", "halvorn,tf33", "halvorn,tf34",
          "halvorn,px27"},
         270, 270},
    };
    // The entries are separated by zero bytes; searching the whole text
    // finds the board's own first entry like any other.
    for (const Row& row : rows) {
        for (const char* name : row.names) {
            if (text.find(name) != std::string::npos) {
                rotation.panelDegrees = row.panel;
                rotation.touchRotation = touchRotationOf(row.touch);
                return rotation;
            }
        }
    }
    return rotation;
}

//==============================================================================
DrmScreen::DrmScreen(DrmDevice& d, std::unique_ptr<DrmPageFlipper> f, const DrmConnectorInfo& c, uint32_t crtc,
                     const DrmMode& m, Rectangle<int> logicalBounds, int touch)
    : device(d), flipper(std::move(f)), connector(c), crtcId(crtc), mode(m), cursorX(logicalBounds.getWidth() / 2),
      cursorY(logicalBounds.getHeight() / 2), bounds(logicalBounds), touchRotation(touch)
{
    defaultCursor = makeDefaultCursor(device);
    for (int i = 0; i < flipper->bufferCount(); ++i) {
        DrmDumbBuffer& b = flipper->buffer(i);
        auto target = std::make_unique<RenderTarget>();
        target->image = Image(new MappedPixelData(bounds.getWidth(), bounds.getHeight(), b.mapping, static_cast<int>(b.pitch)));
        renderTargets.push_back(std::move(target));
    }
    setCursor(nullptr);
}

DrmScreen::~DrmScreen()
{
    stopTimer();
    currentCursor = nullptr;
    defaultCursor = nullptr;
    renderTargets.clear();
    flipper.reset();
}

void DrmScreen::repaint(Rectangle<int> area)
{
    if (!area.intersects(bounds))
        return;
    if (!flipPending && !isTimerRunning())
        startTimer(1);
    for (auto& target : renderTargets)
        target->dirty.add(area);
}

void DrmScreen::timerCallback()
{
    stopTimer();
    renderFrame();
}

bool DrmScreen::renderFrame()
{
    if (flipPending)
        return false;
    const int index = flipper->backIndex();
    RenderTarget& target = *renderTargets[static_cast<size_t>(index)];
    if (!paint(target))
        return false;
    if (flipper->present(index, *this))
        flipPending = true;
    return true;
}

bool DrmScreen::paint(RenderTarget& target)
{
    RectangleList<int> dirty;
    dirty.swapWith(target.dirty);
    if (dirty.getBounds().isEmpty())
        return false;
    auto& desktop = Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i) {
        Component* component = desktop.getComponent(i);
        ComponentPeer* peer = component != nullptr ? component->getPeer() : nullptr;
        if (component == nullptr || !component->isShowing() || peer == nullptr)
            continue;
        RectangleList<int> clip(dirty);
        clip.clipTo(bounds);
        const Rectangle<int> peerArea = peer->localToGlobal(peer->getBounds().withZeroOrigin());
        clip.clipTo(peerArea);
        if (clip.isEmpty())
            continue;
        clip.offsetAll(-bounds.getX(), -bounds.getY());
        const Point<int> origin = peerArea.getPosition() - bounds.getPosition();
        auto context = component->getLookAndFeel().createGraphicsContext(target.image, origin, clip);
        peer->handlePaint(*context);
    }
    return true;
}

void DrmScreen::flipCompleted()
{
    flipPending = false;
    renderFrame();
}

void DrmScreen::setCrtc(uint32_t framebufferId)
{
    const int result = device.setCrtc(crtcId, framebufferId, connector.id, mode);
    if (result != 0)
        std::cerr << "drmModeSetCrtc failed: " << result << std::endl;
}

bool DrmScreen::setCursor(DrmCursor* cursor)
{
    currentCursor = cursor;
    DrmCursor* shown = nullptr;
    if (cursorVisible)
        shown = cursor != nullptr ? cursor : defaultCursor.get();
    const bool done = flipper->setCursor(crtcId, shown);
    if (done)
        setCursorPosition(cursorX, cursorY);
    return done;
}

void DrmScreen::setCursorPosition(int x, int y)
{
    cursorX = x;
    cursorY = y;
    if (cursorVisible)
        flipper->moveCursor(crtcId, x, y);
}

//==============================================================================
LinuxFbDisplay* LinuxFbDisplay::getInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (gInstance == nullptr) {
        if (gCreating) {
            jassertfalse;
            return nullptr;
        }
        gCreating = true;
        gInstance = new LinuxFbDisplay();
        gCreating = false;
    }
    return gInstance;
}

LinuxFbDisplay* LinuxFbDisplay::getInstanceWithoutCreating()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    return gInstance;
}

LinuxFbDisplay::LinuxFbDisplay() : platform(FbPlatform::real()) {}

LinuxFbDisplay::~LinuxFbDisplay() = default;

void LinuxFbDisplay::setPlatform(FbPlatform newPlatform) { platform = std::move(newPlatform); }

bool LinuxFbDisplay::open()
{
    // Every way out of a failed start gives the devices up again and puts
    // the console back: a unit must never be left with a dead text console.
    auto fail = [this] {
        shutDownDevices();
        return false;
    };
    drm = platform.openDrm ? platform.openDrm(platform.path("/dev/dri/card0")) : nullptr;
    if (!drm || !drm->supportsDumbBuffers())
        return fail();
    if (!drm->setMaster())
        return fail();
    master = true;
    rga = platform.openRga ? platform.openRga(platform.path("/dev/rga2")) : nullptr;
    if (!rga)
        std::cerr << "Raster graphics accelerator is not available." << std::endl;
    console = platform.openConsole ? platform.openConsole(platform.path("/dev/tty0")) : nullptr;
    if (!console || !console->getMode(savedKdMode))
        return fail();
    if (savedKdMode != kKdGraphics) {
        if (!console->setMode(kKdGraphics))
            return fail();
        consoleSwitched = true;
    }
    configureScreens();
    if (auto* first = getFirstScreen()) {
        mouseX = first->getBounds().getWidth() / 2;
        mouseY = first->getBounds().getHeight() / 2;
    }
    if (MessageManager::getInstanceWithoutCreating() != nullptr) {
        LinuxEventLoop::registerFdCallback(drm->getFd(), [this](int) { handleDrmEvents(); });
        if (rga)
            LinuxEventLoop::registerFdCallback(rga->getFd(), [this](int) { handleRgaEvents(); });
        hotplug = platform.openHotplugMonitor ? platform.openHotplugMonitor() : nullptr;
        if (hotplug)
            LinuxEventLoop::registerFdCallback(hotplug->getFd(), [this](int) {
                if (hotplug->receive())
                    handleHotplug();
            });
        fdsRegistered = true;
    }
    return true;
}

void LinuxFbDisplay::shutDownDevices()
{
    if (fdsRegistered) {
        if (drm)
            LinuxEventLoop::unregisterFdCallback(drm->getFd());
        if (rga)
            LinuxEventLoop::unregisterFdCallback(rga->getFd());
        if (hotplug)
            LinuxEventLoop::unregisterFdCallback(hotplug->getFd());
        fdsRegistered = false;
    }
    hotplug.reset();
    screens.clear();
    if (drm && master)
        drm->dropMaster();
    master = false;
    drm.reset();
    rga.reset();
    if (console && consoleSwitched)
        console->setMode(savedKdMode);
    consoleSwitched = false;
    console.reset();
}

void LinuxFbDisplay::close()
{
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        if (gInstance == this)
            gInstance = nullptr;
    }
    // Cached cursors hold buffers of the DRM device: they go before it.
    clearDrmCursorCache();
    shutDownDevices();
    pointerDevices = 0;
    delete this;
}

void LinuxFbDisplay::configureScreens()
{
    if (!drm)
        return;
    const auto resources = drm->getResources();
    if (!resources || !drm->hasPlaneResources())
        return;
    for (;;) {
        std::vector<std::unique_ptr<DrmScreen>> fresh;
        uint32_t used = 0;
        for (size_t i = 0; i < resources->crtcIds.size() && i < 32; ++i)
            for (const auto& s : screens)
                if (s->getCrtcId() == resources->crtcIds[i])
                    used |= 1u << i;
        bool lackedCrtc = false;
        for (uint32_t connectorId : resources->connectorIds) {
            const auto connector = drm->getConnector(connectorId);
            if (!connector || !connector->connected || connector->modes.empty())
                continue;
            auto existing = std::find_if(screens.begin(), screens.end(),
                                         [&](const auto& s) { return s->getConnector().id == connector->id; });
            DrmMode mode = connector->modes.front();
            for (const auto& m : connector->modes)
                if (m.type & kDrmModeTypePreferred) {
                    mode = m;
                    break;
                }
            uint32_t crtc = 0;
            if (existing != screens.end()) {
                crtc = (*existing)->getCrtcId();
            } else {
                for (uint32_t encoderId : connector->encoderIds) {
                    const auto encoder = drm->getEncoder(encoderId);
                    if (!encoder)
                        continue;
                    for (size_t i = 0; i < resources->crtcIds.size() && i < 32 && crtc == 0; ++i)
                        if ((encoder->possibleCrtcs & (1u << i)) && !(used & (1u << i))) {
                            crtc = resources->crtcIds[i];
                            used |= 1u << i;
                        }
                    if (crtc != 0)
                        break;
                }
                if (crtc == 0) {
                    lackedCrtc = true;
                    continue;
                }
            }
            std::unique_ptr<DrmPageFlipper> flipper;
            PanelRotation rotation;
            int logicalWidth = static_cast<int>(mode.width), logicalHeight = static_cast<int>(mode.height);
            if (!rga) {
                flipper = std::make_unique<DrmDirectPageFlipper>(*drm, platform.dropCaches);
            } else {
                rotation = readPanelRotation(platform);
                flipper = std::make_unique<DrmRgaPageFlipper>(*drm, *rga, rotation.panelDegrees, platform.dropCaches);
                if (rotation.panelDegrees == 90 || rotation.panelDegrees == 270)
                    std::swap(logicalWidth, logicalHeight);
            }
            if (existing != screens.end()) {
                if ((*existing)->getBounds().getWidth() == logicalWidth && (*existing)->getBounds().getHeight() == logicalHeight) {
                    fresh.push_back(std::move(*existing));
                    screens.erase(existing);
                    continue;
                }
                screens.erase(existing);
            }
            if (!flipper->allocate(mode.width, mode.height))
                continue;
            fresh.push_back(std::make_unique<DrmScreen>(*drm, std::move(flipper), *connector, crtc, mode,
                                                        Rectangle<int>(0, 0, logicalWidth, logicalHeight),
                                                        rotation.touchRotation));
        }
        std::swap(screens, fresh); // fresh now holds the left-over screens
        if (!fresh.empty() && lackedCrtc) {
            fresh.clear();
            continue;
        }
        std::stable_sort(screens.begin(), screens.end(), [](const auto& a, const auto& b) {
            const bool aDsi = a->getConnector().type == kDrmConnectorDsi;
            const bool bDsi = b->getConnector().type == kDrmConnectorDsi;
            if (aDsi != bDsi)
                return aDsi;
            return !aDsi && a->getConnector().id < b->getConnector().id;
        });
        int x = 0;
        for (auto& s : screens) {
            s->setPosition({x, 0});
            x += s->getBounds().getWidth();
            s->repaint(s->getBounds());
        }
        setMousePosition(mouseX, mouseY);
        fresh.clear();
        return;
    }
}

void LinuxFbDisplay::setMousePosition(int x, int y)
{
    mouseX = x;
    mouseY = y;
    for (auto& s : screens) {
        const Rectangle<int> b = s->getBounds();
        const bool contains = b.getX() <= x && x < b.getRight();
        if (contains)
            s->setCursorPosition(x - b.getX(), y - b.getY());
        const bool visible = contains && pointerDevices > 0;
        if (visible != s->isCursorVisible()) {
            s->setCursorVisible(visible);
            s->setCursor(s->getCurrentCursor());
        }
    }
}

void LinuxFbDisplay::repaintAll(Rectangle<int> area)
{
    for (auto& s : screens)
        s->repaint(area);
}

bool LinuxFbDisplay::handleDrmEvents()
{
    if (!drm || !drm->hasEvents())
        return false;
    const int result = drm->handleEvents([](void* user) {
        if (DrmPageFlipper::isLive(user))
            static_cast<DrmPageFlipper*>(user)->pageFlipped();
    });
    if (result != 0)
        std::cerr << "drmHandleEvent failed: " << result << std::endl;
    return true;
}

bool LinuxFbDisplay::handleRgaEvents() { return juce::handleRgaEvents(rga.get()); }

void LinuxFbDisplay::handleHotplug()
{
    configureScreens();
    const_cast<Displays&>(Desktop::getInstance().getDisplays()).refresh();
}

} // namespace juce
