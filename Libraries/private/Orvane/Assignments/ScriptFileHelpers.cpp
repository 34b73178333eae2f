#include "Assignments/ScriptFileHelpers.h"

namespace kivAssignments::Midi
{
Crc32Table makeCrc32Table()
{
    constexpr uint32_t kReflectedIeeePolynomial = 0xEDB88320u;
    Crc32Table table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ kReflectedIeeePolynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

uint32_t crc32Of(QIODevice& device, const Crc32Table& table)
{
    uint32_t crc = 0xFFFFFFFFu;
    char block[kCrcBlockBytes];
    for (;;) {
        const qint64 got = device.read(block, kCrcBlockBytes);
        for (qint64 i = 0; i < got; ++i)
            crc = table[(crc ^ uint8_t(block[i])) & 0xFFu] ^ (crc >> 8);
        if (got < kCrcBlockBytes)
            break;
    }
    return crc ^ 0xFFFFFFFFu;
}

QString sevenBitText(const QByteArray& bytes)
{
    static const char kHexDigits[] = "0123456789abcdef";
    const qint64 bits = qint64(bytes.size()) * 8;
    QString text;
    text.reserve(int((bits + 6) / 7 * 3));
    for (qint64 first = 0; first < bits; first += 7) {
        unsigned value = 0;
        for (int k = 0; k < 7 && first + k < bits; ++k) {
            const qint64 bit = first + k;
            if ((uint8_t(bytes[int(bit / 8)]) >> (bit % 8)) & 1u)
                value |= 1u << k;
        }
        text += QLatin1Char(kHexDigits[value >> 4]);
        text += QLatin1Char(kHexDigits[value & 0xFu]);
        text += QLatin1Char(' ');
    }
    return text;
}

bool isPlainSerial(const QString& serial)
{
    if (serial.isEmpty() || serial.size() > kMaxSerialCharacters || serial.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : serial) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                           || u == '_' || u == '-';
        if (!plain)
            return false;
    }
    return true;
}
} // namespace kivAssignments::Midi
