#pragma once

// What the library takes from a clip-set (".jclipset") or drum-set
// (".jdrumset") file: the JSON document of a sampler or drum deck set, read
// for its type, tempo, artist and title. The file comes from a drive: it is
// read only up to kMaxBytes, and anything that is not the expected shape
// leaves the fields unset.
//
// Threads: any; no state.

#include <QByteArray>
#include <QString>

#include <optional>

namespace decksetfile
{
// Far above any deck set a unit writes; a larger file is not one.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

enum class Kind
{
    None,
    ClipSet,
    DrumSet,
};

// By the path's ending, case-sensitive as the units write it.
Kind kindOfPath(const QString& path);

struct Info
{
    // 3 clip set, 2 drum set; unset when the document had no "data" object.
    std::optional<int> trackType;
    QString fileType;
    std::optional<double> bpm;
    std::optional<QString> artist;
    std::optional<QString> title;
};

// The document's fields; an empty Info for bytes that are not a JSON object
// with a non-empty "data" object, or that are longer than kMaxBytes.
Info parse(const QByteArray& bytes, Kind kind);
} // namespace decksetfile
