#include "Rovuve/TrackData/Utf16Field.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {
QString readFrom(const QByteArray& bytes, int n, bool swap)
{
    QByteArray data = bytes;
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    return readUtf16Field(device, n, swap);
}
} // namespace

TEST(Utf16Field, ReadsLittleAndBigEndianFields)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int n;
        bool swap;
        QString want;
    };
    const Case cases[] = {
        {"empty", QByteArray("\x41\x00", 2), 0, false, ""},
        {"negative length", QByteArray("\x41\x00", 2), -2, false, ""},
        {"little-endian", QByteArray("A\0b\0", 4), 4, false, "Ab"},
        {"big-endian", QByteArray("\0A", 2), 2, true, "A"},
        {"embedded zero ends the text", QByteArray("A\0\0\0B\0", 6), 6, false, "A"},
        {"length beyond the data", QByteArray("A\0", 2), 1 << 30, false, "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFrom(c.bytes, c.n, c.swap), c.want) << c.name;
}
