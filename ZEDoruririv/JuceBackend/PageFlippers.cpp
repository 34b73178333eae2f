#include "JuceBackend/PageFlippers.h"

#include "JuceBackend/DrmCursor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <unistd.h>

namespace juce {

namespace {

// Completion records and flip events carry the flipper as a 64-bit value;
// only flippers in this set are ever called, so a stale or damaged record
// cannot reach freed memory.
std::set<const void*>& liveFlippers()
{
    static std::set<const void*> flippers;
    return flippers;
}

} // namespace

DrmPageFlipper::DrmPageFlipper() { liveFlippers().insert(this); }
DrmPageFlipper::~DrmPageFlipper() { liveFlippers().erase(this); }
bool DrmPageFlipper::isLive(const void* flipper) { return liveFlippers().count(flipper) != 0; }

DrmDumbBuffer::DrmDumbBuffer(DrmDevice& d, std::function<bool()> drop) : device(d), dropCaches(std::move(drop)) {}

DrmDumbBuffer::~DrmDumbBuffer() { release(); }

bool DrmDumbBuffer::create(uint32_t w, uint32_t h)
{
    uint32_t newHandle = 0, newPitch = 0;
    uint64_t newSize = 0;
    if (device.createDumb(w, h, 32, newHandle, newPitch, newSize) != 0) {
        if (!dropCaches || !dropCaches())
            return false;
        if (device.createDumb(w, h, 32, newHandle, newPitch, newSize) != 0)
            return false;
    }
    width = w;
    height = h;
    pitch = newPitch;
    handle = newHandle;
    size = newSize;
    bytesPerPixel = 4;
    return true;
}

bool DrmDumbBuffer::addFramebuffer()
{
    jassert(handle != 0);
    const int result = device.addFramebuffer(width, height, 24, 32, pitch, handle, framebufferId);
    if (result != 0) {
        std::cerr << "drmModeAddFB error: " << result << std::endl;
        framebufferId = 0;
        return false;
    }
    return true;
}

bool DrmDumbBuffer::map()
{
    mapping = device.mapDumb(handle, size);
    if (!mapping)
        return false;
    std::memset(mapping, 0, static_cast<size_t>(size));
    return true;
}

void DrmDumbBuffer::release()
{
    if (mapping) {
        device.unmapDumb(mapping, size);
        mapping = nullptr;
    }
    if (framebufferId != 0) {
        device.removeFramebuffer(framebufferId);
        framebufferId = 0;
    }
    if (size != 0) {
        device.destroyDumb(handle);
        size = 0;
        handle = 0;
    }
}

//==============================================================================
DrmDirectPageFlipper::DrmDirectPageFlipper(DrmDevice& d, std::function<bool()> drop) : device(d), dropCaches(std::move(drop)) {}

DrmDirectPageFlipper::~DrmDirectPageFlipper() = default;

void DrmDirectPageFlipper::pageFlipped()
{
    if (screen)
        screen->flipCompleted();
}

bool DrmDirectPageFlipper::allocate(uint32_t width, uint32_t height)
{
    for (int i = 0; i < 2; ++i) {
        buffers.push_back(std::make_unique<DrmDumbBuffer>(device, dropCaches));
        DrmDumbBuffer& b = *buffers.back();
        if (!b.create(width, height) || !b.addFramebuffer() || !b.map())
            return false;
    }
    return true;
}

bool DrmDirectPageFlipper::present(int index, FlipTarget& target)
{
    shownIndex = index;
    DrmDumbBuffer& b = buffer(index);
    if (firstFrame) {
        target.setCrtc(b.framebufferId);
        firstFrame = false;
        return false;
    }
    screen = &target;
    const int result = device.pageFlip(target.getCrtcId(), b.framebufferId, static_cast<DrmPageFlipper*>(this));
    if (result != 0) {
        std::cerr << "drmModePageFlip failed: " << result << std::endl;
        return false;
    }
    return true;
}

bool DrmDirectPageFlipper::setCursor(uint32_t crtcId, DrmCursor* cursor)
{
    int result;
    if (cursor) {
        result = device.setCursor(crtcId, static_cast<uint32_t>(cursor->getHandle()), 64, 64, cursor->hotspotX, cursor->hotspotY);
        if (result == 0)
            hotspot = {cursor->hotspotX, cursor->hotspotY};
    } else {
        result = device.setCursor(crtcId, 0, 0, 0, 0, 0);
        if (result == 0)
            hotspot = {};
    }
    if (result != 0) {
        std::cerr << "drmModeSetCursor2 failed: " << result << std::endl;
        return false;
    }
    return true;
}

bool DrmDirectPageFlipper::moveCursor(uint32_t crtcId, int x, int y)
{
    return device.moveCursor(crtcId, x - hotspot.x, y - hotspot.y) == 0;
}

//==============================================================================
DrmRgaPageFlipper::DrmRgaPageFlipper(DrmDevice& d, RgaDevice& r, int rotationDegrees, std::function<bool()> drop)
    : device(d), rga(r), rotation(rotationDegrees), dropCaches(std::move(drop))
{
}

DrmRgaPageFlipper::~DrmRgaPageFlipper()
{
    if (renderHandle != 0)
        rga.releaseBuffer(renderHandle);
    for (uint32_t h : scanoutHandles)
        if (h != 0)
            rga.releaseBuffer(h);
    rotatedCursor.reset();
    scanoutBuffers.clear();
    if (renderBuffer)
        renderBuffer->release();
}

void DrmRgaPageFlipper::pageFlipped()
{
    if (screen)
        screen->flipCompleted();
}

bool DrmRgaPageFlipper::importToBlitter(DrmDumbBuffer& b, uint32_t& blitterHandle)
{
    int dmaFd = -1;
    if (device.exportDmaBuf(b.handle, dmaFd) != 0) {
        std::cerr << "Failed to export DRM buffer as FD" << std::endl;
        return false;
    }
    blitterHandle = rga.importBuffer(dmaFd, b.width, b.height, b.pitch);
    if (dmaFd >= 0)
        ::close(dmaFd);
    if (blitterHandle == 0) {
        std::cerr << "Failed to import DMA buffer to RGA" << std::endl;
        return false;
    }
    return true;
}

bool DrmRgaPageFlipper::allocate(uint32_t width, uint32_t height)
{
    const bool swapped = rotation == 90 || rotation == 270;
    const uint32_t logicalWidth = swapped ? height : width;
    const uint32_t logicalHeight = swapped ? width : height;

    panelTransform = AffineTransform::rotation(static_cast<float>(rotation) * MathConstants<float>::twoPi / 360.0f);
    float cornerX = static_cast<float>(logicalWidth), cornerY = static_cast<float>(logicalHeight);
    panelTransform.transformPoint(cornerX, cornerY);
    // Rounding: sin and cos of right angles are not exact in float.
    cornerX = std::round(cornerX);
    cornerY = std::round(cornerY);
    panelTransform = panelTransform.translated(cornerX < 0 ? -cornerX : 0.0f, cornerY < 0 ? -cornerY : 0.0f);

    renderBuffer = std::make_unique<DrmDumbBuffer>(device, dropCaches);
    if (!renderBuffer->create(logicalWidth, logicalHeight) || !renderBuffer->map() || !importToBlitter(*renderBuffer, renderHandle))
        return false;
    for (int i = 0; i < 2; ++i) {
        scanoutBuffers.push_back(std::make_unique<DrmDumbBuffer>(device, dropCaches));
        DrmDumbBuffer& b = *scanoutBuffers.back();
        if (!b.create(width, height) || !b.addFramebuffer() || !importToBlitter(b, scanoutHandles[i]))
            return false;
    }
    return true;
}

bool DrmRgaPageFlipper::present(int index, FlipTarget& target)
{
    jassert(index == 0);
    screen = &target;
    scanoutIndex = 1 - scanoutIndex;
    if (!rga.submitRotation(reinterpret_cast<uint64_t>(static_cast<DrmPageFlipper*>(this)), renderHandle, scanoutHandles[scanoutIndex],
                            static_cast<uint32_t>(rotation))) {
        std::cerr << "Failed to submit RGA2 job" << std::endl;
        return false;
    }
    return true;
}

void DrmRgaPageFlipper::blitCompleted()
{
    if (!screen)
        return;
    const uint32_t framebuffer = scanoutBuffers[static_cast<size_t>(scanoutIndex)]->framebufferId;
    if (firstFrame) {
        screen->setCrtc(framebuffer);
        firstFrame = false;
        screen->flipCompleted();
        return;
    }
    const int result = device.pageFlip(screen->getCrtcId(), framebuffer, static_cast<DrmPageFlipper*>(this));
    if (result != 0) {
        std::cerr << "drmModePageFlip failed: " << result << std::endl;
        screen->flipCompleted();
    }
}

bool DrmRgaPageFlipper::setCursor(uint32_t crtcId, DrmCursor* cursor)
{
    if (!cursor) {
        const int result = device.setCursor(crtcId, 0, 0, 0, 0, 0);
        if (result != 0) {
            std::cerr << "drmModeSetCursor2 failed: " << result << std::endl;
            return false;
        }
        hotspot = {};
        return true;
    }
    const AffineTransform r = AffineTransform::rotation(static_cast<float>(rotation) * MathConstants<float>::twoPi / 360.0f, 32.0f, 32.0f);
    int handle = cursor->getHandle();
    Point<int> hot(cursor->hotspotX, cursor->hotspotY);
    if (!r.isIdentity()) {
        float hx = static_cast<float>(hot.x), hy = static_cast<float>(hot.y);
        r.transformPoint(hx, hy);
        hot = {static_cast<int>(std::round(hx * 1000.0f) / 1000.0f), static_cast<int>(std::round(hy * 1000.0f) / 1000.0f)};
        if (!rotatedCursor) {
            rotatedCursor = std::make_unique<DrmDumbBuffer>(device, dropCaches);
            if (!rotatedCursor->create(DrmCursor::kSize, DrmCursor::kSize) || !rotatedCursor->map()) {
                rotatedCursor.reset();
                std::cerr << "Failed to initialize cursor" << std::endl;
                return false;
            }
        }
        Image source = cursor->mapImage();
        if (!source.isValid())
            return false;
        Image destination(new MappedPixelData(DrmCursor::kSize, DrmCursor::kSize, rotatedCursor->mapping,
                                              static_cast<int>(rotatedCursor->pitch)));
        std::memset(rotatedCursor->mapping, 0, static_cast<size_t>(rotatedCursor->pitch) * DrmCursor::kSize);
        {
            Graphics g(destination);
            g.drawImageTransformed(source, r, false);
        }
        handle = static_cast<int>(rotatedCursor->handle);
    }
    const int result = device.setCursor(crtcId, static_cast<uint32_t>(handle), 64, 64, hot.x, hot.y);
    if (result != 0) {
        std::cerr << "drmModeSetCursor2 failed: " << result << std::endl;
        return false;
    }
    hotspot = hot;
    return true;
}

bool DrmRgaPageFlipper::moveCursor(uint32_t crtcId, int x, int y)
{
    float px = static_cast<float>(x), py = static_cast<float>(y);
    panelTransform.transformPoint(px, py);
    return device.moveCursor(crtcId, static_cast<int>(std::round(px)) - hotspot.x, static_cast<int>(std::round(py)) - hotspot.y) == 0;
}

//==============================================================================
bool handleRgaEvents(RgaDevice* rga)
{
    if (!rga || rga->getFd() < 0)
        return false;
    uint8_t bytes[1024];
    const long count = rga->readCompletions(bytes, sizeof bytes);
    if (count < 0) {
        if (errno != EAGAIN)
            std::cerr << "Failed to read from RGA FD: " << errno << std::endl;
        return false;
    }
    if (count == 0)
        return false;
    // Records are walked by their length fields; a record that is shorter
    // than its header or runs past the bytes read ends the walk.
    long offset = 0;
    while (count - offset >= 20) {
        uint32_t type, length, status;
        uint64_t user;
        std::memcpy(&type, bytes + offset, 4);
        std::memcpy(&length, bytes + offset + 4, 4);
        std::memcpy(&user, bytes + offset + 8, 8);
        std::memcpy(&status, bytes + offset + 16, 4);
        if (length < 20 || length > static_cast<uint32_t>(count - offset))
            break;
        if (type == 0) {
            if (status != 0)
                std::cerr << "Bad status from RGA2: " << status << std::endl;
            auto* flipper = reinterpret_cast<DrmPageFlipper*>(user);
            if (DrmPageFlipper::isLive(flipper))
                if (auto* rgaFlipper = dynamic_cast<DrmRgaPageFlipper*>(flipper))
                    rgaFlipper->blitCompleted();
        }
        offset += length;
    }
    return true;
}

} // namespace juce
