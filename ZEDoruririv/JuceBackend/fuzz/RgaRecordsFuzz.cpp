// The blitter's completion records come from a kernel driver that is not
// ours: any bytes must be walked without reading past them or calling
// anything but a live flipper.
#include "JuceBackend/PageFlippers.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class ReplayedRga : public juce::RgaDevice {
public:
    ReplayedRga(const uint8_t* data, size_t size) : bytes(data, data + size) {}
    int getFd() const override { return 0; }
    uint32_t importBuffer(int, uint32_t, uint32_t, uint32_t) override { return 0; }
    void releaseBuffer(uint32_t) override {}
    bool submitRotation(uint64_t, uint32_t, uint32_t, uint32_t) override { return false; }
    long readCompletions(void* buffer, unsigned long size) override
    {
        if (bytes.empty()) {
            errno = EAGAIN;
            return -1;
        }
        const size_t n = bytes.size() < size ? bytes.size() : size;
        std::memcpy(buffer, bytes.data(), n);
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(n));
        return static_cast<long>(n);
    }

private:
    std::vector<uint8_t> bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReplayedRga rga(data, size);
    while (juce::handleRgaEvents(&rga)) {
    }
    return 0;
}
