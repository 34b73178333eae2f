#pragma once
// The seams of the framebuffer back-end: the DRM device, the RGA blitter and
// the virtual console, each an interface with the operations the back-end
// makes. The unit uses the real devices (libdrm, ioctls on "/dev/rga2" and
// "/dev/tty0"); tests and desktop runs use the fakes of fakes/ (memory KMS
// with dumb buffers, a software-rotating blitter, a recording console).
// All calls are made on the JUCE message thread, except that the event
// thread polls the descriptors.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce {

struct DrmMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t type = 0; // DRM_MODE_TYPE_* flags
    uint32_t refresh = 0;
    std::string name;
    std::vector<uint8_t> native; // the device's own mode record, handed back unchanged
};

struct DrmConnectorInfo {
    uint32_t id = 0;
    uint32_t type = 0; // DRM_MODE_CONNECTOR_*
    bool connected = false;
    std::vector<DrmMode> modes;
    std::vector<uint32_t> encoderIds;
};

struct DrmEncoderInfo {
    uint32_t id = 0;
    uint32_t possibleCrtcs = 0; // bit i: CRTC i of the resources
};

struct DrmResources {
    std::vector<uint32_t> crtcIds;
    std::vector<uint32_t> connectorIds;
};

inline constexpr uint32_t kDrmModeTypePreferred = 1u << 3;
inline constexpr uint32_t kDrmConnectorDsi = 16;

class DrmDevice {
public:
    virtual ~DrmDevice() = default;

    // Pollable; readable while page-flip events wait.
    virtual int getFd() const = 0;
    virtual bool supportsDumbBuffers() = 0;
    virtual bool setMaster() = 0;
    virtual void dropMaster() = 0;

    virtual std::optional<DrmResources> getResources() = 0;
    virtual bool hasPlaneResources() = 0;
    virtual std::optional<DrmConnectorInfo> getConnector(uint32_t id) = 0;
    virtual std::optional<DrmEncoderInfo> getEncoder(uint32_t id) = 0;

    // 0 or a negative errno, as the kernel answers.
    virtual int createDumb(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t& handle, uint32_t& pitch,
                           uint64_t& size) = 0;
    virtual void destroyDumb(uint32_t handle) = 0;
    virtual uint8_t* mapDumb(uint32_t handle, uint64_t size) = 0;
    virtual void unmapDumb(uint8_t* mapping, uint64_t size) = 0;
    virtual int addFramebuffer(uint32_t width, uint32_t height, uint32_t depth, uint32_t bitsPerPixel, uint32_t pitch,
                               uint32_t handle, uint32_t& framebufferId) = 0;
    virtual void removeFramebuffer(uint32_t framebufferId) = 0;
    // A dma-buf descriptor of a dumb buffer, for the blitter.
    virtual int exportDmaBuf(uint32_t handle, int& dmaFd) = 0;

    virtual int setCrtc(uint32_t crtcId, uint32_t framebufferId, uint32_t connectorId, const DrmMode& mode) = 0;
    virtual int pageFlip(uint32_t crtcId, uint32_t framebufferId, void* userData) = 0;
    // Reads waiting events and calls pageFlipped with each flip's user data;
    // 0 or an error.
    virtual int handleEvents(const std::function<void(void*)>& pageFlipped) = 0;
    // Whether events wait, without blocking.
    virtual bool hasEvents() = 0;

    virtual int setCursor(uint32_t crtcId, uint32_t handle, uint32_t width, uint32_t height, int32_t hotX, int32_t hotY) = 0;
    virtual int moveCursor(uint32_t crtcId, int32_t x, int32_t y) = 0;
};

// The "/dev/rga2" blitter: import, release, rotation jobs, completion records.
class RgaDevice {
public:
    virtual ~RgaDevice() = default;
    virtual int getFd() const = 0;
    // The blitter's handle, 0 on failure.
    virtual uint32_t importBuffer(int dmaFd, uint32_t width, uint32_t height, uint32_t pitch) = 0;
    virtual void releaseBuffer(uint32_t handle) = 0;
    virtual bool submitRotation(uint64_t userValue, uint32_t sourceHandle, uint32_t destinationHandle, uint32_t degrees) = 0;
    // Like read(2) on the descriptor: bytes, 0, or -1 with errno set.
    virtual long readCompletions(void* buffer, unsigned long size) = 0;
};

// The virtual console, switched to graphics while the display is open.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;
    virtual bool getMode(int& mode) = 0;
    virtual bool setMode(int mode) = 0;
};

inline constexpr int kKdText = 0x00;
inline constexpr int kKdGraphics = 0x01;

// Display hot-plug announcements (udev's "drm" subsystem on the unit).
class HotplugMonitor {
public:
    virtual ~HotplugMonitor() = default;
    virtual int getFd() const = 0;
    // True when a device change was received.
    virtual bool receive() = 0;
};

// How the display reaches its devices and the unit's fixed paths.
struct FbPlatform {
    // Prefix of "/dev/…", "/sys/firmware/…" and "/proc/…": empty on the unit.
    std::string rootPrefix;
    std::function<std::unique_ptr<DrmDevice>(const std::string& path)> openDrm;
    std::function<std::unique_ptr<RgaDevice>(const std::string& path)> openRga;
    std::function<std::unique_ptr<ConsoleDevice>(const std::string& path)> openConsole;
    std::function<std::unique_ptr<HotplugMonitor>()> openHotplugMonitor;
    // Run once before retrying a dumb buffer that could not be created: on
    // the unit it writes "3\n" to /proc/sys/vm/drop_caches.
    std::function<bool()> dropCaches;

    // The unit's devices and files.
    static FbPlatform real(const std::string& rootPrefix = {});
    std::string path(const char* unitPath) const { return rootPrefix + unitPath; }
};

} // namespace juce
