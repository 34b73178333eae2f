// Reads a track's tags and technical properties with TagLib into a flat
// record of texts, plus the album art (reduced to a 512-pixel JPEG) and the
// Serato payloads stored in tags.
//
// Threads: the calling job's thread; the caller opens the file through the
// file layer and holds its lock around the call.
#pragma once

#include "Files/kivFile.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace TagLib {
class ByteVector;
}

// Serato's cues, loops and beat grid as found in tags. The library import
// decodes them; here they are only collected, by kind: 0 and 3 are raw
// bytes (ID3v2 objects), 1, 2 and 4 base64 texts; 3 and 4 hold beat grids.
struct SeratoTagData {
    struct Payload {
        int kind = 0;
        QByteArray bytes;
    };
    void decode(int kind, const char* bytes, int size);
    bool hasBeatGrid() const;
    bool hasMarkers() const;
    std::vector<Payload> payloads;
};

struct TrackTagInfo {
    QString artist, title, album, genre, comment;
    QString trackNumber, year;
    QString length, bitrate, sampleRate, channels, bitDepth, codec;
    QString bpm, key, label, composer, remixer, lightingId;
    QString fileName, fileType, fileSize;
    QByteArray artwork;
    SeratoTagData seratoData;
};

class MetaDataReader
{
public:
    static constexpr int kWithArtwork = -1;
    static constexpr int kMaxArtworkBytes = 10485760;
    static constexpr int kArtworkSide = 512;
    // A picture file declares its size in a few bytes and the whole picture
    // is decoded before it is reduced: a larger one is not worth its memory.
    static constexpr qint64 kMaxArtworkPixels = 6000 * 6000;

    // False when the file is missing or unreadable, or TagLib cannot open it.
    static bool readTags(const kiv::refptr<kivFile>& file, TrackTagInfo& info, int artwork);
    static QByteArray extractAlbumArt(const TagLib::ByteVector& data);
};
