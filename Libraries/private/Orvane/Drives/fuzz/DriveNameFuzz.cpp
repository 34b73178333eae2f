// Volume labels and drive paths as they come from a stick: the label becomes
// a folder and state-node name, the path is cut to its drive's root. The first
// byte chooses the reading; the rest is the label or path.
#include "Drives/kivDeviceHotPlugger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    if (data[0] & 1) {
        const QString name = sanitizedDriveName(text);
        // Whatever the stick says, the result is a safe name or nothing.
        if (!name.isEmpty() && !isSafeDriveName(name))
            std::abort();
    } else {
        const QString root = driveRootOfPath(text);
        if (root != QLatin1String("/") && !text.startsWith(root))
            std::abort();
    }
    return 0;
}
