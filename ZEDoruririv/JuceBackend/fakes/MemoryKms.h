#pragma once
// Stand-ins for the unit's display devices, for tests and for desktop runs of
// the framebuffer back-end: a DRM device whose dumb buffers, framebuffers,
// CRTCs and page flips live in memory; an RGA blitter that rotates in
// software; a console that records its mode changes. Their descriptors are
// eventfds that are readable exactly while events wait, so the back-end's
// poll loop works on them unchanged. Message thread only, besides polling.

#include "JuceBackend/DrmDevice.h"

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <map>
#include <vector>

namespace juce {

class MemoryKms : public DrmDevice {
public:
    struct Output {
        DrmConnectorInfo connector;
        uint32_t possibleCrtcs = 1;
    };
    struct Flip {
        uint32_t crtcId;
        uint32_t framebufferId;
        void* userData;
    };
    struct CursorState {
        uint32_t handle = 0;
        int32_t hotX = 0, hotY = 0, x = 0, y = 0;
    };

    explicit MemoryKms(int crtcCount = 2);
    ~MemoryKms() override;

    // Test controls.
    void addOutput(uint32_t connectorId, uint32_t type, uint32_t width, uint32_t height, uint32_t possibleCrtcs = 0x3);
    void setConnected(uint32_t connectorId, bool connected);
    void setMode(uint32_t connectorId, uint32_t width, uint32_t height);
    void failDumbCreations(int count) { failingCreations = count; }
    void setDumbBuffersSupported(bool supported) { dumbSupported = supported; }
    void setMasterAllowed(bool allowed) { masterAllowed = allowed; }

    // What the display shows on a CRTC, as an opaque ARGB image.
    Image scanoutImage(uint32_t crtcId) const;
    uint32_t scannedOutFramebuffer(uint32_t crtcId) const;
    int getSetCrtcCount() const { return setCrtcCount; }
    int getPageFlipCount() const { return pageFlipCount; }
    size_t pendingFlips() const { return flips.size(); }
    size_t liveDumbBuffers() const { return buffers.size(); }
    const CursorState& cursor(uint32_t crtcId) { return cursors[crtcId]; }
    bool isMaster() const { return master; }
    uint32_t handleForDmaFd(int fd) const;
    uint8_t* bufferPixels(uint32_t handle, uint32_t& width, uint32_t& height, uint32_t& pitch);

    int getFd() const override { return eventFd; }
    bool supportsDumbBuffers() override { return dumbSupported; }
    bool setMaster() override;
    void dropMaster() override { master = false; }
    std::optional<DrmResources> getResources() override;
    bool hasPlaneResources() override { return true; }
    std::optional<DrmConnectorInfo> getConnector(uint32_t id) override;
    std::optional<DrmEncoderInfo> getEncoder(uint32_t id) override;
    int createDumb(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t& handle, uint32_t& pitch,
                   uint64_t& size) override;
    void destroyDumb(uint32_t handle) override;
    uint8_t* mapDumb(uint32_t handle, uint64_t size) override;
    void unmapDumb(uint8_t*, uint64_t) override {}
    int addFramebuffer(uint32_t width, uint32_t height, uint32_t depth, uint32_t bitsPerPixel, uint32_t pitch,
                       uint32_t handle, uint32_t& framebufferId) override;
    void removeFramebuffer(uint32_t framebufferId) override;
    int exportDmaBuf(uint32_t handle, int& dmaFd) override;
    int setCrtc(uint32_t crtcId, uint32_t framebufferId, uint32_t connectorId, const DrmMode& mode) override;
    int pageFlip(uint32_t crtcId, uint32_t framebufferId, void* userData) override;
    int handleEvents(const std::function<void(void*)>& pageFlipped) override;
    bool hasEvents() override { return !flips.empty(); }
    int setCursor(uint32_t crtcId, uint32_t handle, uint32_t width, uint32_t height, int32_t hotX, int32_t hotY) override;
    int moveCursor(uint32_t crtcId, int32_t x, int32_t y) override;

private:
    struct Buffer {
        uint32_t width, height, pitch;
        std::vector<uint8_t> pixels;
    };
    void signal(bool readable);

    int eventFd;
    std::vector<uint32_t> crtcs;
    std::vector<Output> outputs;
    std::map<uint32_t, Buffer> buffers;
    std::map<uint32_t, uint32_t> framebuffers; // id → dumb handle
    std::map<int, uint32_t> exported;           // dma-buf descriptor → dumb handle
    std::map<uint32_t, uint32_t> scanout;       // CRTC → framebuffer
    std::map<uint32_t, CursorState> cursors;
    std::deque<Flip> flips;
    uint32_t nextHandle = 1, nextFramebuffer = 100;
    int failingCreations = 0;
    bool dumbSupported = true, masterAllowed = true, master = false;
    int setCrtcCount = 0, pageFlipCount = 0;
};

class SoftwareBlitter : public RgaDevice {
public:
    explicit SoftwareBlitter(MemoryKms& kms);
    ~SoftwareBlitter() override;

    void setNextStatus(uint32_t status) { nextStatus = status; }
    void failSubmissions(bool fail) { failing = fail; }
    int getJobCount() const { return jobs; }
    uint32_t lastDestination() const { return lastDestinationHandle; }
    size_t liveHandles() const { return imported.size(); }

    int getFd() const override { return eventFd; }
    uint32_t importBuffer(int dmaFd, uint32_t width, uint32_t height, uint32_t pitch) override;
    void releaseBuffer(uint32_t handle) override;
    bool submitRotation(uint64_t userValue, uint32_t sourceHandle, uint32_t destinationHandle, uint32_t degrees) override;
    long readCompletions(void* buffer, unsigned long size) override;

private:
    MemoryKms& kms;
    int eventFd;
    std::map<uint32_t, uint32_t> imported; // blitter handle → dumb handle
    std::vector<uint8_t> records;
    uint32_t nextHandle = 1;
    uint32_t nextStatus = 0;
    uint32_t lastDestinationHandle = 0;
    bool failing = false;
    int jobs = 0;
};

// Its state outlives it, so a test can look at the console after the
// display closed.
class RecordingConsole : public ConsoleDevice {
public:
    struct State {
        int mode = kKdText;
        bool refuseGraphics = false;
        std::vector<int> history;
    };
    explicit RecordingConsole(State& s) : state(s) {}
    bool getMode(int& out) override
    {
        out = state.mode;
        return true;
    }
    bool setMode(int value) override
    {
        state.history.push_back(value);
        if (state.refuseGraphics && value == kKdGraphics)
            return false;
        state.mode = value;
        return true;
    }

private:
    State& state;
};

// Hot-plug announcements fed by the test through a socket pair.
class SocketHotplugMonitor : public HotplugMonitor {
public:
    SocketHotplugMonitor();
    ~SocketHotplugMonitor() override;
    // Test side: one device change.
    void announce();
    int getFd() const override { return fds[0]; }
    bool receive() override;

private:
    int fds[2] = {-1, -1};
};

// A platform over the fakes. The display owns the devices; the pointers
// stay valid until it closes. Without a blitter the panel is driven
// directly, unrotated.
struct FakeDisplayDevices {
    MemoryKms* kms = nullptr;
    SoftwareBlitter* blitter = nullptr;
    RecordingConsole::State console;
    SocketHotplugMonitor* hotplug = nullptr;
    int drops = 0;

    FbPlatform platform(const std::string& rootPrefix, std::function<void(MemoryKms&)> setUp, bool withBlitter);
};

} // namespace juce
