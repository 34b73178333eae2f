#pragma once
// Scan-out buffers and the page flippers that present them. The direct
// flipper paints straight into two scan-out buffers and flips between them;
// the RGA flipper paints one buffer in the logical (rotated) orientation and
// has the blitter copy it, rotated, into one of two scan-out buffers before
// flipping. The first frame of either sets the CRTC instead of flipping.
// Message thread only.

#include "JuceBackend/DrmDevice.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace juce {

class DrmCursor;

// What a flipper needs of its screen.
class FlipTarget {
public:
    virtual ~FlipTarget() = default;
    virtual uint32_t getCrtcId() const = 0;
    virtual void setCrtc(uint32_t framebufferId) = 0;
    virtual void flipCompleted() = 0;
};

class DrmDumbBuffer {
public:
    DrmDumbBuffer(DrmDevice& device, std::function<bool()> dropCaches);
    ~DrmDumbBuffer();
    DrmDumbBuffer(const DrmDumbBuffer&) = delete;
    DrmDumbBuffer& operator=(const DrmDumbBuffer&) = delete;

    bool create(uint32_t width, uint32_t height);
    bool addFramebuffer();
    bool map();
    void release();

    DrmDevice& device;
    std::function<bool()> dropCaches;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t bytesPerPixel = 4;
    uint32_t handle = 0;
    uint32_t framebufferId = 0;
    uint64_t size = 0;
    uint8_t* mapping = nullptr;
};

class DrmPageFlipper {
public:
    DrmPageFlipper();
    virtual void pageFlipped() = 0;
    virtual ~DrmPageFlipper();
    DrmPageFlipper(const DrmPageFlipper&) = delete;
    DrmPageFlipper& operator=(const DrmPageFlipper&) = delete;

    // Flip events and blitter records name their flipper by address; only a
    // flipper that still exists is called.
    static bool isLive(const void* flipper);
    virtual bool allocate(uint32_t width, uint32_t height) = 0;
    virtual int bufferCount() const = 0;
    virtual DrmDumbBuffer& buffer(int index) = 0;
    virtual int frontIndex() const = 0;
    virtual int backIndex() const = 0;
    virtual bool present(int index, FlipTarget& screen) = 0;
    virtual bool setCursor(uint32_t crtcId, DrmCursor* cursor) = 0;
    virtual bool moveCursor(uint32_t crtcId, int x, int y) = 0;
    virtual bool isScanningOut() const = 0;
};

class DrmDirectPageFlipper : public DrmPageFlipper {
public:
    DrmDirectPageFlipper(DrmDevice& device, std::function<bool()> dropCaches);
    ~DrmDirectPageFlipper() override;

    void pageFlipped() override;
    bool allocate(uint32_t width, uint32_t height) override;
    int bufferCount() const override { return 2; }
    DrmDumbBuffer& buffer(int index) override { return *buffers[static_cast<size_t>(index)]; }
    int frontIndex() const override { return shownIndex; }
    int backIndex() const override { return 1 - shownIndex; }
    bool present(int index, FlipTarget& screen) override;
    bool setCursor(uint32_t crtcId, DrmCursor* cursor) override;
    bool moveCursor(uint32_t crtcId, int x, int y) override;
    bool isScanningOut() const override { return !firstFrame; }

private:
    DrmDevice& device;
    std::function<bool()> dropCaches;
    FlipTarget* screen = nullptr;
    std::vector<std::unique_ptr<DrmDumbBuffer>> buffers;
    int shownIndex = 0;
    Point<int> hotspot;
    bool firstFrame = true;
};

class DrmRgaPageFlipper : public DrmPageFlipper {
public:
    DrmRgaPageFlipper(DrmDevice& device, RgaDevice& rga, int rotationDegrees, std::function<bool()> dropCaches);
    ~DrmRgaPageFlipper() override;

    void pageFlipped() override;
    bool allocate(uint32_t width, uint32_t height) override;
    int bufferCount() const override { return 1; }
    DrmDumbBuffer& buffer(int) override { return *renderBuffer; }
    int frontIndex() const override { return 0; }
    int backIndex() const override { return 0; }
    bool present(int index, FlipTarget& screen) override;
    bool setCursor(uint32_t crtcId, DrmCursor* cursor) override;
    bool moveCursor(uint32_t crtcId, int x, int y) override;
    bool isScanningOut() const override { return !firstFrame; }

    // A job of this flipper finished (whatever its status).
    void blitCompleted();

    const AffineTransform& getPanelTransform() const { return panelTransform; }
    int getRotation() const { return rotation; }
    DrmDumbBuffer& scanoutBuffer(int index) { return *scanoutBuffers[static_cast<size_t>(index)]; }
    int getScanoutIndex() const { return scanoutIndex; }
    uint32_t getScanoutHandle(int index) const { return scanoutHandles[index]; }

private:
    bool importToBlitter(DrmDumbBuffer& buffer, uint32_t& handle);

    DrmDevice& device;
    RgaDevice& rga;
    int rotation;
    std::function<bool()> dropCaches;
    FlipTarget* screen = nullptr;
    std::unique_ptr<DrmDumbBuffer> renderBuffer;
    std::vector<std::unique_ptr<DrmDumbBuffer>> scanoutBuffers;
    int scanoutIndex = 0;
    uint32_t renderHandle = 0;
    uint32_t scanoutHandles[2] = {0, 0};
    AffineTransform panelTransform;
    std::unique_ptr<DrmDumbBuffer> rotatedCursor;
    Point<int> hotspot;
    bool firstFrame = true;
};

// Reads the blitter's completion records and completes the named flippers'
// frames; false when nothing was read.
bool handleRgaEvents(RgaDevice* rga);

} // namespace juce
