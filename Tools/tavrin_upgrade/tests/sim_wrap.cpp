#include "tavrin_upgrade/tests/sim_wrap.h"

#include "tavrin_upgrade/tavrin_chip.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>

extern "C" {
int __real_open(const char *path, int flags, ...);
int __real_close(int fd);
ssize_t __real_read(int fd, void *buffer, size_t length);
ssize_t __real_write(int fd, const void *bytes, size_t length);
int __real_ioctl(int fd, unsigned long request, ...);
int __real_usleep(useconds_t us);
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
size_t __real_fread(void *buffer, size_t size, size_t count, FILE *file);
}

namespace {

// Far above anything the test process opens itself.
constexpr int kVendorFd = 7001;
constexpr int kAdapterFd = 7002;

SimChip *g_chip = nullptr;
SimNodeState g_nodes;
int g_writeLength = 0;
int g_readLength = 0;
size_t g_failMallocSize = 0;
bool g_shortFread = false;

bool isSimFd(int fd)
{
    return g_chip && (fd == kVendorFd || fd == kAdapterFd);
}

} // namespace

void simAttach(SimChip *chip)
{
    g_chip = chip;
    g_nodes = {};
    g_writeLength = 0;
    g_readLength = 0;
}

void simDetach()
{
    g_chip = nullptr;
    g_failMallocSize = 0;
    g_shortFread = false;
}

void simShortFread(bool on)
{
    g_shortFread = on;
}

void simFailMalloc(size_t size)
{
    g_failMallocSize = size;
}

const SimNodeState &simNodeState()
{
    return g_nodes;
}

extern "C" int __wrap_open(const char *path, int flags, ...)
{
    const bool vendor = std::strcmp(path, TAVRIN_VENDOR_NODE) == 0;
    if (g_chip && (vendor || std::strcmp(path, kSimAdapterPath) == 0)) {
        if (g_chip->config.openFails) {
            errno = ENOENT;
            return -1;
        }
        ++g_nodes.opens;
        ++g_nodes.openNow;
        return vendor ? kVendorFd : kAdapterFd;
    }
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return __real_open(path, flags, mode);
}

extern "C" int __wrap_close(int fd)
{
    if (isSimFd(fd)) {
        ++g_nodes.closes;
        --g_nodes.openNow;
        return 0;
    }
    return __real_close(fd);
}

extern "C" ssize_t __wrap_read(int fd, void *buffer, size_t length)
{
    if (isSimFd(fd)) {
        const int n = g_chip->read(static_cast<uint8_t *>(buffer), int(length));
        if (n < 0)
            errno = EREMOTEIO;
        return n;
    }
    return __real_read(fd, buffer, length);
}

extern "C" ssize_t __wrap_write(int fd, const void *bytes, size_t length)
{
    if (isSimFd(fd)) {
        const int n = g_chip->write(static_cast<const uint8_t *>(bytes), int(length));
        if (n < 0)
            errno = EREMOTEIO;
        return n;
    }
    return __real_write(fd, bytes, length);
}

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (!isSimFd(fd))
        return __real_ioctl(fd, request, argument);

    if (fd == kVendorFd) {
        // The driver's requests; i2c-dev requests are unknown to it.
        int n = 0;
        switch (request) {
        case kTavrinIoctlWriteLength:
            g_writeLength = int(reinterpret_cast<uintptr_t>(argument));
            return 0;
        case kTavrinIoctlReadLength:
            g_readLength = int(reinterpret_cast<uintptr_t>(argument));
            return 0;
        case kTavrinIoctlWrite:
            n = g_chip->write(static_cast<const uint8_t *>(argument), g_writeLength);
            return n < 0 ? -1 : 0;
        case kTavrinIoctlRead:
            n = g_chip->read(static_cast<uint8_t *>(argument), g_readLength);
            return n < 0 ? -1 : 0;
        case kTavrinIoctlIrq:
            g_chip->irqOn = *static_cast<const uint8_t *>(argument) != 0;
            return 0;
        case kTavrinIoctlSelfTestOn:
        case kTavrinIoctlSelfTestOff:
            return g_chip->ioctl(request, reinterpret_cast<uintptr_t>(argument));
        default:
            errno = ENOTTY;
            return -1;
        }
    }
    if (request == kI2cSlaveForce || request == kI2cTimeout || request == kI2cRetries) {
        const int r = g_chip->ioctl(request, reinterpret_cast<uintptr_t>(argument));
        if (r < 0)
            errno = EINVAL;
        return r;
    }
    errno = ENOTTY;
    return -1;
}

extern "C" int __wrap_usleep(useconds_t us)
{
    if (g_chip) {
        g_chip->advanceClock(us);
        return 0;
    }
    return __real_usleep(us);
}

// Only calls from statically linked objects arrive here: the C++ library's
// operator new reaches the C library's malloc directly.
extern "C" void *__wrap_malloc(size_t size)
{
    if (g_failMallocSize != 0 && size == g_failMallocSize)
        return nullptr;
    return __real_malloc(size);
}

// The compiler turns malloc followed by zeroing into calloc.
extern "C" void *__wrap_calloc(size_t count, size_t size)
{
    if (g_failMallocSize != 0 && count * size == g_failMallocSize)
        return nullptr;
    return __real_calloc(count, size);
}

extern "C" size_t __wrap_fread(void *buffer, size_t size, size_t count, FILE *file)
{
    return __real_fread(buffer, size, g_shortFread ? count / 2 : count, file);
}
