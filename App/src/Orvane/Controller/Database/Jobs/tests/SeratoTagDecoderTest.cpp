// The Serato payloads made by fuzz/make_serato_seeds.py (struct and base64
// from the format description, nothing of ours) decode to what the script
// put in; damaged ones are refused whole, with one warning each.
#include "Orvane/Controller/Database/Jobs/SeratoTagDecoder.h"

#include <QFile>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
QByteArray seed(const char* name)
{
    QFile file(QStringLiteral(SERATO_CORPUS "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int g_warnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtWarningMsg)
        ++g_warnings;
}

struct Decoded
{
    bool ok = false;
    int warnings = 0;
    serato::TagData data;
};

Decoded decodeSeed(const char* name)
{
    const QByteArray bytes = seed(name);
    EXPECT_GT(bytes.size(), 1) << name;
    Decoded out;
    g_warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    out.ok = bytes.size() > 1 && serato::decode(out.data, bytes[0], bytes.constData() + 1, size_t(bytes.size() - 1));
    qInstallMessageHandler(previous);
    out.warnings = g_warnings;
    return out;
}

TEST(SeratoTagDecoder, MarkersInEveryWrappingGiveTheScriptsCuesAndLoops)
{
    for (const char* name : {"markers-raw", "markers-block-base64", "markers-payload-base64"}) {
        SCOPED_TRACE(name);
        const Decoded d = decodeSeed(name);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.warnings, 0);
        ASSERT_EQ(d.data.cues.size(), 2u);
        EXPECT_EQ(d.data.cues[0].index, 0);
        EXPECT_EQ(d.data.cues[0].positionMs, 1000u);
        EXPECT_EQ(d.data.cues[0].color, 0xCC0000u);
        EXPECT_EQ(d.data.cues[0].name, QStringLiteral("Drop"));
        EXPECT_EQ(d.data.cues[1].index, 3);
        EXPECT_EQ(d.data.cues[1].positionMs, 61500u);
        EXPECT_EQ(d.data.cues[1].color, 0x00CC00u);
        EXPECT_TRUE(d.data.cues[1].name.isEmpty());
        ASSERT_EQ(d.data.loops.size(), 1u);
        EXPECT_EQ(d.data.loops[0].index, 1);
        EXPECT_EQ(d.data.loops[0].startMs, 2000u);
        EXPECT_EQ(d.data.loops[0].endMs, 4000u);
        EXPECT_EQ(d.data.loops[0].color, 0x27AAE1u);
        EXPECT_EQ(d.data.loops[0].name, QStringLiteral("Intro"));
        EXPECT_FALSE(d.data.hasBeatGrid());
    }
}

TEST(SeratoTagDecoder, BeatGridsGiveTheScriptsMarkers)
{
    const Decoded raw = decodeSeed("grid-raw");
    ASSERT_TRUE(raw.ok);
    ASSERT_TRUE(raw.data.beatGrid);
    ASSERT_EQ(raw.data.beatGrid->markers.size(), 1u);
    EXPECT_FLOAT_EQ(raw.data.beatGrid->markers[0].positionSeconds, 0.05f);
    EXPECT_EQ(raw.data.beatGrid->markers[0].beatsToNext, 64);
    EXPECT_FLOAT_EQ(raw.data.beatGrid->terminalPositionSeconds, 30.05f);
    EXPECT_FLOAT_EQ(raw.data.beatGrid->bpm, 128.0f);

    const Decoded block = decodeSeed("grid-block-base64");
    ASSERT_TRUE(block.ok);
    ASSERT_TRUE(block.data.beatGrid);
    EXPECT_TRUE(block.data.beatGrid->markers.empty());
    EXPECT_FLOAT_EQ(block.data.beatGrid->terminalPositionSeconds, 0.5f);
    EXPECT_FLOAT_EQ(block.data.beatGrid->bpm, 120.0f);
}

TEST(SeratoTagDecoder, DamagedPayloadsAreSkippedWholeWithOneWarning)
{
    for (const char* name : {"markers-cue-too-short", "markers-length-past-end", "markers-hostile-length",
                             "grid-no-markers", "grid-count-past-end"}) {
        SCOPED_TRACE(name);
        const Decoded d = decodeSeed(name);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.warnings, 1);
        EXPECT_FALSE(d.data.hasMarkers());
        EXPECT_FALSE(d.data.hasBeatGrid());
    }
}

TEST(SeratoTagDecoder, EveryCutOfAGoodPayloadIsReadWithoutReadingPastIt)
{
    // Each prefix of a good payload is a frame cut short on a drive: it must
    // either decode to a subset or be refused, never read beyond its end
    // (the sanitizer builds watch the reads).
    const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
    for (const char* name : {"markers-raw", "grid-raw", "markers-block-base64"}) {
        const QByteArray bytes = seed(name);
        for (int cut = 1; cut < bytes.size(); ++cut) {
            const QByteArray part = bytes.left(cut);
            serato::TagData data;
            serato::decode(data, bytes[0], part.constData() + 1, size_t(part.size() - 1));
            EXPECT_LE(data.cues.size(), 2u);
        }
    }
    qInstallMessageHandler(previous);
}
} // namespace
