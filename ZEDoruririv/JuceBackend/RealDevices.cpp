// The unit's display devices: DRM through libdrm, the RGA blitter through
// its ioctls, the console through KDGETMODE/KDSETMODE.
#include "JuceBackend/DrmDevice.h"
#include "JuceBackend/LibinputSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

namespace juce {

namespace {

class RealDrm : public DrmDevice {
public:
    explicit RealDrm(int descriptor) : fd(descriptor) {}
    ~RealDrm() override { drmClose(fd); }

    int getFd() const override { return fd; }
    bool supportsDumbBuffers() override
    {
        uint64_t value = 0;
        return drmGetCap(fd, DRM_CAP_DUMB_BUFFER, &value) == 0 && value != 0;
    }
    bool setMaster() override { return drmSetMaster(fd) == 0; }
    void dropMaster() override { drmDropMaster(fd); }

    std::optional<DrmResources> getResources() override
    {
        drmModeRes* res = drmModeGetResources(fd);
        if (!res)
            return std::nullopt;
        DrmResources out;
        out.crtcIds.assign(res->crtcs, res->crtcs + res->count_crtcs);
        out.connectorIds.assign(res->connectors, res->connectors + res->count_connectors);
        drmModeFreeResources(res);
        return out;
    }
    bool hasPlaneResources() override
    {
        drmModePlaneRes* planes = drmModeGetPlaneResources(fd);
        if (!planes)
            return false;
        drmModeFreePlaneResources(planes);
        return true;
    }
    std::optional<DrmConnectorInfo> getConnector(uint32_t id) override
    {
        drmModeConnector* c = drmModeGetConnector(fd, id);
        if (!c)
            return std::nullopt;
        DrmConnectorInfo out;
        out.id = c->connector_id;
        out.type = c->connector_type;
        out.connected = c->connection == DRM_MODE_CONNECTED;
        for (int i = 0; i < c->count_modes; ++i) {
            DrmMode m;
            m.width = c->modes[i].hdisplay;
            m.height = c->modes[i].vdisplay;
            m.type = c->modes[i].type;
            m.refresh = c->modes[i].vrefresh;
            m.name = c->modes[i].name;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&c->modes[i]);
            m.native.assign(bytes, bytes + sizeof(drmModeModeInfo));
            out.modes.push_back(std::move(m));
        }
        out.encoderIds.assign(c->encoders, c->encoders + c->count_encoders);
        drmModeFreeConnector(c);
        return out;
    }
    std::optional<DrmEncoderInfo> getEncoder(uint32_t id) override
    {
        drmModeEncoder* e = drmModeGetEncoder(fd, id);
        if (!e)
            return std::nullopt;
        DrmEncoderInfo out{e->encoder_id, e->possible_crtcs};
        drmModeFreeEncoder(e);
        return out;
    }
    int createDumb(uint32_t width, uint32_t height, uint32_t bpp, uint32_t& handle, uint32_t& pitch, uint64_t& size) override
    {
        drm_mode_create_dumb request{};
        request.width = width;
        request.height = height;
        request.bpp = bpp;
        if (drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &request) != 0)
            return -errno;
        handle = request.handle;
        pitch = request.pitch;
        size = request.size;
        return 0;
    }
    void destroyDumb(uint32_t handle) override
    {
        drm_mode_destroy_dumb request{};
        request.handle = handle;
        drmIoctl(fd, DRM_IOCTL_MODE_DESTROY_DUMB, &request);
    }
    uint8_t* mapDumb(uint32_t handle, uint64_t size) override
    {
        drm_mode_map_dumb request{};
        request.handle = handle;
        if (drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &request) != 0)
            return nullptr;
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(request.offset));
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    void unmapDumb(uint8_t* mapping, uint64_t size) override { munmap(mapping, size); }
    int addFramebuffer(uint32_t width, uint32_t height, uint32_t depth, uint32_t bpp, uint32_t pitch, uint32_t handle,
                       uint32_t& framebufferId) override
    {
        return drmModeAddFB(fd, width, height, static_cast<uint8_t>(depth), static_cast<uint8_t>(bpp), pitch, handle, &framebufferId);
    }
    void removeFramebuffer(uint32_t framebufferId) override { drmModeRmFB(fd, framebufferId); }
    int exportDmaBuf(uint32_t handle, int& dmaFd) override { return drmPrimeHandleToFD(fd, handle, 0, &dmaFd); }
    int setCrtc(uint32_t crtcId, uint32_t framebufferId, uint32_t connectorId, const DrmMode& mode) override
    {
        drmModeModeInfo info{};
        if (mode.native.size() == sizeof info)
            std::memcpy(&info, mode.native.data(), sizeof info);
        return drmModeSetCrtc(fd, crtcId, framebufferId, 0, 0, &connectorId, 1, &info);
    }
    int pageFlip(uint32_t crtcId, uint32_t framebufferId, void* userData) override
    {
        return drmModePageFlip(fd, crtcId, framebufferId, DRM_MODE_PAGE_FLIP_EVENT, userData);
    }
    int handleEvents(const std::function<void(void*)>& pageFlipped) override
    {
        drmEventContext context{};
        context.version = 4;
        context.page_flip_handler2 = nullptr;
        context.page_flip_handler = [](int, unsigned, unsigned, unsigned, void* user) {
            (*currentHandler)(user);
        };
        currentHandler = &pageFlipped;
        const int result = drmHandleEvent(fd, &context);
        currentHandler = nullptr;
        return result;
    }
    bool hasEvents() override
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }
    int setCursor(uint32_t crtcId, uint32_t handle, uint32_t width, uint32_t height, int32_t hotX, int32_t hotY) override
    {
        return drmModeSetCursor2(fd, crtcId, handle, width, height, hotX, hotY);
    }
    int moveCursor(uint32_t crtcId, int32_t x, int32_t y) override { return drmModeMoveCursor(fd, crtcId, x, y); }

private:
    static inline const std::function<void(void*)>* currentHandler = nullptr;
    int fd;
};

class RealRga : public RgaDevice {
public:
    explicit RealRga(int descriptor) : fd(descriptor) {}
    ~RealRga() override { ::close(fd); }
    int getFd() const override { return fd; }
    uint32_t importBuffer(int dmaFd, uint32_t width, uint32_t height, uint32_t pitch) override
    {
        uint32_t request[7] = {static_cast<uint32_t>(dmaFd), width, height, pitch, 0, 0x34325258u, 0};
        if (ioctl(fd, 0xC01C5282u, request) != 0)
            return 0;
        return request[6];
    }
    void releaseBuffer(uint32_t handle) override
    {
        uint32_t request[2] = {handle, 0};
        ioctl(fd, 0x40085281u, request);
    }
    bool submitRotation(uint64_t userValue, uint32_t source, uint32_t destination, uint32_t degrees) override
    {
        uint32_t request[8] = {};
        std::memcpy(request, &userValue, 8);
        request[2] = source;
        request[4] = destination;
        request[6] = degrees;
        return ioctl(fd, 0x40205283u, request) == 0;
    }
    long readCompletions(void* buffer, unsigned long size) override { return ::read(fd, buffer, size); }

private:
    int fd;
};

class RealConsole : public ConsoleDevice {
public:
    explicit RealConsole(int descriptor) : fd(descriptor) {}
    ~RealConsole() override { ::close(fd); }
    bool getMode(int& mode) override
    {
        long value = 0;
        if (ioctl(fd, KDGETMODE, &value) != 0)
            return false;
        mode = static_cast<int>(value);
        return true;
    }
    bool setMode(int mode) override { return ioctl(fd, KDSETMODE, static_cast<long>(mode)) == 0; }

private:
    int fd;
};

} // namespace

FbPlatform FbPlatform::real(const std::string& rootPrefix)
{
    FbPlatform p;
    p.rootPrefix = rootPrefix;
    p.openDrm = [](const std::string& path) -> std::unique_ptr<DrmDevice> {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<RealDrm>(fd);
    };
    p.openRga = [](const std::string& path) -> std::unique_ptr<RgaDevice> {
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<RealRga>(fd);
    };
    p.openConsole = [](const std::string& path) -> std::unique_ptr<ConsoleDevice> {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<RealConsole>(fd);
    };
    p.openHotplugMonitor = [] { return openUdevHotplugMonitor(); };
    p.dropCaches = [dropPath = rootPrefix + "/proc/sys/vm/drop_caches"] {
        const int fd = ::open(dropPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "3\n", 2) == 2;
        ::close(fd);
        return written;
    };
    return p;
}

} // namespace juce
