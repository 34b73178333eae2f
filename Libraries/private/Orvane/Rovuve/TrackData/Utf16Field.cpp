#include "Rovuve/TrackData/Utf16Field.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

QString readUtf16Field(QIODevice& device, int byteCount, bool swap)
{
    if (byteCount < 0)
        return QString();
    const qint64 available = device.isSequential() ? device.bytesAvailable() : device.size() - device.pos();
    const int n = static_cast<int>(std::min<qint64>(byteCount, std::max<qint64>(available, 0)));
    // Bytes the device could not deliver stay '0' characters, as a short read
    // always left them.
    std::vector<char> buffer(static_cast<std::size_t>(n) + 2, '0');
    device.read(buffer.data(), n);
    buffer[buffer.size() - 2] = 0;
    buffer[buffer.size() - 1] = 0;
    if (swap) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(n) / 2; ++i)
            std::swap(buffer[2 * i], buffer[2 * i + 1]);
    }
    std::vector<char16_t> units(buffer.size() / 2 + 1, 0);
    for (std::size_t i = 0; i + 1 < buffer.size(); i += 2)
        units[i / 2] = static_cast<char16_t>(static_cast<unsigned char>(buffer[i])
                                             | (static_cast<unsigned char>(buffer[i + 1]) << 8));
    return QString::fromUtf16(units.data());
}
