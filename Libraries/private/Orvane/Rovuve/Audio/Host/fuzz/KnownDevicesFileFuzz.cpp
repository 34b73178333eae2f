// The known-device list is a file on the unit's drive: the reader must take
// anything and give only what the file holds.
#include "Rovuve/Audio/Host/KnownDevicesFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), int(size));
    const KnownDevicesFile::Contents contents = KnownDevicesFile::parse(xml);
    for (const kivDeviceDescription& d : contents.devices)
        if ((d.classFlags & ~7) != 0 || d.connectionType < 0 || d.connectionType > 3)
            __builtin_trap();
    return 0;
}
