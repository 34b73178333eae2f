// Skin and string-table files may come from a drive the user plugged in: any
// bytes must end in descriptors, reader problems or a failed parse, never in a
// crash, a leak or an endless loop.
#include "ControlBase/ControlFactory.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the kind of file, so one corpus covers both readers.
    const bool strings = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    NX::RCPtr<NX::LControlFactory> factory(new NX::LControlFactory(NX::String("Fuzz")));
    if (strings)
        factory->BeginStringParse(0x0409);
    else
        factory->BeginSkinParse();
    factory->Parse(text.data(), static_cast<uint32_t>(text.size()));
    if (!strings) {
        // A file is read again on top of what it left, as a second load does.
        factory->BeginSkinParse();
        factory->Parse(text.data(), static_cast<uint32_t>(text.size()));
    }
    return 0;
}
