#include "JuceBackend/fakes/MemoryKms.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace juce {

namespace {

void setReadable(int fd, bool readable)
{
    uint64_t value = 0;
    while (::read(fd, &value, sizeof value) > 0) {
    }
    if (readable) {
        value = 1;
        [[maybe_unused]] const auto written = ::write(fd, &value, sizeof value);
    }
}

} // namespace

MemoryKms::MemoryKms(int crtcCount) : eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    for (int i = 0; i < crtcCount; ++i)
        crtcs.push_back(static_cast<uint32_t>(50 + i));
}

MemoryKms::~MemoryKms()
{
    for (const auto& entry : exported)
        ::close(entry.first);
    ::close(eventFd);
}

void MemoryKms::signal(bool readable) { setReadable(eventFd, readable); }

void MemoryKms::addOutput(uint32_t connectorId, uint32_t type, uint32_t width, uint32_t height, uint32_t possibleCrtcs)
{
    Output output;
    output.connector.id = connectorId;
    output.connector.type = type;
    output.connector.connected = true;
    output.connector.encoderIds = {connectorId + 1000};
    output.possibleCrtcs = possibleCrtcs;
    outputs.push_back(output);
    setMode(connectorId, width, height);
}

void MemoryKms::setConnected(uint32_t connectorId, bool connected)
{
    for (auto& o : outputs)
        if (o.connector.id == connectorId)
            o.connector.connected = connected;
}

void MemoryKms::setMode(uint32_t connectorId, uint32_t width, uint32_t height)
{
    for (auto& o : outputs) {
        if (o.connector.id != connectorId)
            continue;
        DrmMode other;
        other.width = 640;
        other.height = 480;
        other.name = "640x480";
        DrmMode preferred;
        preferred.width = width;
        preferred.height = height;
        preferred.type = kDrmModeTypePreferred;
        preferred.name = std::to_string(width) + "x" + std::to_string(height);
        o.connector.modes = {other, preferred};
    }
}

bool MemoryKms::setMaster()
{
    master = masterAllowed;
    return master;
}

std::optional<DrmResources> MemoryKms::getResources()
{
    DrmResources resources;
    resources.crtcIds = crtcs;
    for (const auto& o : outputs)
        resources.connectorIds.push_back(o.connector.id);
    return resources;
}

std::optional<DrmConnectorInfo> MemoryKms::getConnector(uint32_t id)
{
    for (const auto& o : outputs)
        if (o.connector.id == id)
            return o.connector;
    return std::nullopt;
}

std::optional<DrmEncoderInfo> MemoryKms::getEncoder(uint32_t id)
{
    for (const auto& o : outputs)
        if (o.connector.id + 1000 == id)
            return DrmEncoderInfo{id, o.possibleCrtcs};
    return std::nullopt;
}

int MemoryKms::createDumb(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t& handle, uint32_t& pitch,
                          uint64_t& size)
{
    if (failingCreations > 0) {
        --failingCreations;
        return -ENOMEM;
    }
    if (width == 0 || height == 0 || bitsPerPixel != 32)
        return -EINVAL;
    Buffer b;
    b.width = width;
    b.height = height;
    b.pitch = (width * 4 + 63) / 64 * 64; // kernels round lines up
    b.pixels.assign(static_cast<size_t>(b.pitch) * height, 0xAB);
    handle = nextHandle++;
    pitch = b.pitch;
    size = b.pixels.size();
    buffers.emplace(handle, std::move(b));
    return 0;
}

void MemoryKms::destroyDumb(uint32_t handle) { buffers.erase(handle); }

uint8_t* MemoryKms::mapDumb(uint32_t handle, uint64_t size)
{
    auto it = buffers.find(handle);
    if (it == buffers.end() || size > it->second.pixels.size())
        return nullptr;
    return it->second.pixels.data();
}

uint8_t* MemoryKms::bufferPixels(uint32_t handle, uint32_t& width, uint32_t& height, uint32_t& pitch)
{
    auto it = buffers.find(handle);
    if (it == buffers.end())
        return nullptr;
    width = it->second.width;
    height = it->second.height;
    pitch = it->second.pitch;
    return it->second.pixels.data();
}

int MemoryKms::addFramebuffer(uint32_t width, uint32_t height, uint32_t, uint32_t, uint32_t, uint32_t handle,
                              uint32_t& framebufferId)
{
    auto it = buffers.find(handle);
    if (it == buffers.end() || it->second.width != width || it->second.height != height)
        return -EINVAL;
    framebufferId = nextFramebuffer++;
    framebuffers[framebufferId] = handle;
    return 0;
}

void MemoryKms::removeFramebuffer(uint32_t framebufferId) { framebuffers.erase(framebufferId); }

int MemoryKms::exportDmaBuf(uint32_t handle, int& dmaFd)
{
    if (buffers.count(handle) == 0)
        return -ENOENT;
    dmaFd = ::eventfd(0, EFD_CLOEXEC);
    exported[dmaFd] = handle;
    return 0;
}

uint32_t MemoryKms::handleForDmaFd(int fd) const
{
    auto it = exported.find(fd);
    return it == exported.end() ? 0 : it->second;
}

int MemoryKms::setCrtc(uint32_t crtcId, uint32_t framebufferId, uint32_t, const DrmMode&)
{
    if (framebuffers.count(framebufferId) == 0)
        return -EINVAL;
    scanout[crtcId] = framebufferId;
    ++setCrtcCount;
    return 0;
}

int MemoryKms::pageFlip(uint32_t crtcId, uint32_t framebufferId, void* userData)
{
    if (framebuffers.count(framebufferId) == 0 || scanout.count(crtcId) == 0)
        return -EINVAL;
    for (const Flip& f : flips)
        if (f.crtcId == crtcId)
            return -EBUSY;
    flips.push_back({crtcId, framebufferId, userData});
    ++pageFlipCount;
    signal(true);
    return 0;
}

int MemoryKms::handleEvents(const std::function<void(void*)>& pageFlipped)
{
    std::deque<Flip> done;
    done.swap(flips);
    signal(false);
    for (const Flip& f : done) {
        scanout[f.crtcId] = f.framebufferId;
        pageFlipped(f.userData);
    }
    return 0;
}

int MemoryKms::setCursor(uint32_t crtcId, uint32_t handle, uint32_t, uint32_t, int32_t hotX, int32_t hotY)
{
    auto& c = cursors[crtcId];
    c.handle = handle;
    c.hotX = hotX;
    c.hotY = hotY;
    return 0;
}

int MemoryKms::moveCursor(uint32_t crtcId, int32_t x, int32_t y)
{
    auto& c = cursors[crtcId];
    c.x = x;
    c.y = y;
    return 0;
}

uint32_t MemoryKms::scannedOutFramebuffer(uint32_t crtcId) const
{
    auto it = scanout.find(crtcId);
    return it == scanout.end() ? 0 : it->second;
}

Image MemoryKms::scanoutImage(uint32_t crtcId) const
{
    const uint32_t fb = scannedOutFramebuffer(crtcId);
    auto handle = framebuffers.find(fb);
    if (handle == framebuffers.end())
        return {};
    const Buffer& b = buffers.at(handle->second);
    Image image(Image::ARGB, static_cast<int>(b.width), static_cast<int>(b.height), false);
    const Image::BitmapData out(image, Image::BitmapData::writeOnly);
    for (uint32_t y = 0; y < b.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(b.pixels.data() + static_cast<size_t>(y) * b.pitch);
        for (uint32_t x = 0; x < b.width; ++x)
            reinterpret_cast<PixelARGB*>(out.getPixelPointer(static_cast<int>(x), static_cast<int>(y)))->setARGB(
                0xFF, static_cast<uint8>(row[x] >> 16), static_cast<uint8>(row[x] >> 8), static_cast<uint8>(row[x]));
    }
    return image;
}

//==============================================================================
SoftwareBlitter::SoftwareBlitter(MemoryKms& k) : kms(k), eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SoftwareBlitter::~SoftwareBlitter() { ::close(eventFd); }

uint32_t SoftwareBlitter::importBuffer(int dmaFd, uint32_t, uint32_t, uint32_t)
{
    const uint32_t dumb = kms.handleForDmaFd(dmaFd);
    if (dumb == 0)
        return 0;
    const uint32_t handle = nextHandle++;
    imported[handle] = dumb;
    return handle;
}

void SoftwareBlitter::releaseBuffer(uint32_t handle) { imported.erase(handle); }

bool SoftwareBlitter::submitRotation(uint64_t userValue, uint32_t sourceHandle, uint32_t destinationHandle, uint32_t degrees)
{
    if (failing || imported.count(sourceHandle) == 0 || imported.count(destinationHandle) == 0)
        return false;
    uint32_t sw, sh, sp, dw, dh, dp;
    uint8_t* src = kms.bufferPixels(imported[sourceHandle], sw, sh, sp);
    uint8_t* dst = kms.bufferPixels(imported[destinationHandle], dw, dh, dp);
    if (!src || !dst)
        return false;
    // Logical pixel (x, y) lands where the panel transform of the flipper
    // puts it: a clockwise rotation, moved back into the panel.
    for (uint32_t y = 0; y < sh; ++y) {
        for (uint32_t x = 0; x < sw; ++x) {
            uint32_t px = x, py = y;
            switch (degrees) {
            case 90: px = sh - 1 - y; py = x; break;
            case 180: px = sw - 1 - x; py = sh - 1 - y; break;
            case 270: px = y; py = sw - 1 - x; break;
            default: break;
            }
            if (px < dw && py < dh)
                std::memcpy(dst + static_cast<size_t>(py) * dp + px * 4, src + static_cast<size_t>(y) * sp + x * 4, 4);
        }
    }
    ++jobs;
    lastDestinationHandle = destinationHandle;
    uint8_t record[24] = {};
    const uint32_t type = 0, length = sizeof record;
    std::memcpy(record, &type, 4);
    std::memcpy(record + 4, &length, 4);
    std::memcpy(record + 8, &userValue, 8);
    std::memcpy(record + 16, &nextStatus, 4);
    nextStatus = 0;
    records.insert(records.end(), record, record + sizeof record);
    setReadable(eventFd, true);
    return true;
}

long SoftwareBlitter::readCompletions(void* buffer, unsigned long size)
{
    if (records.empty()) {
        errno = EAGAIN;
        return -1;
    }
    const size_t n = std::min<size_t>(size / 24 * 24, records.size());
    std::memcpy(buffer, records.data(), n);
    records.erase(records.begin(), records.begin() + static_cast<long>(n));
    setReadable(eventFd, !records.empty());
    return static_cast<long>(n);
}

//==============================================================================
SocketHotplugMonitor::SocketHotplugMonitor()
{
    ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds);
}

SocketHotplugMonitor::~SocketHotplugMonitor()
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

void SocketHotplugMonitor::announce()
{
    const char change = 'c';
    [[maybe_unused]] const auto sent = ::send(fds[1], &change, 1, 0);
}

bool SocketHotplugMonitor::receive()
{
    char change = 0;
    return ::recv(fds[0], &change, 1, 0) == 1;
}

//==============================================================================
FbPlatform FakeDisplayDevices::platform(const std::string& rootPrefix, std::function<void(MemoryKms&)> setUp,
                                        bool withBlitter)
{
    FbPlatform p;
    p.rootPrefix = rootPrefix;
    p.openDrm = [this, setUp](const std::string&) -> std::unique_ptr<DrmDevice> {
        auto device = std::make_unique<MemoryKms>();
        if (setUp)
            setUp(*device);
        kms = device.get();
        return device;
    };
    p.openRga = [this, withBlitter](const std::string&) -> std::unique_ptr<RgaDevice> {
        if (!withBlitter || !kms)
            return nullptr;
        auto device = std::make_unique<SoftwareBlitter>(*kms);
        blitter = device.get();
        return device;
    };
    p.openConsole = [this](const std::string&) -> std::unique_ptr<ConsoleDevice> {
        return std::make_unique<RecordingConsole>(console);
    };
    p.openHotplugMonitor = [this]() -> std::unique_ptr<HotplugMonitor> {
        auto monitor = std::make_unique<SocketHotplugMonitor>();
        hotplug = monitor.get();
        return monitor;
    };
    p.dropCaches = [this] {
        ++drops;
        return true;
    };
    return p;
}

} // namespace juce
