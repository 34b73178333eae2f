// File naming and moving for finished recordings.
//
// Any thread; no state.
#pragma once

#include <QFileInfo>
#include <QString>

namespace RecordingFiles {

// The file itself when width is 0 and it does not exist; otherwise the first
// "<complete base name><separator><n>.<suffix>" (n from 1, at least width
// digits, zero-filled) that does not exist in the file's folder.
QFileInfo makeUniqueFileName(const QFileInfo& file, int width, const QString& separator);

// Moves source to destination; an empty text on success or when both are the
// same path, otherwise "\"<destination>\" exists and could not be removed;
// original file at: \"<source>\"".
// An existing destination is never overwritten, and the source stays where
// it is on every failure. Within one file system the move is one atomic
// rename that refuses an existing name; across file systems the data is
// copied to a hidden temporary file beside the destination, flushed, and
// given its name in one step, and only then is the source removed.
QString replaceFile(const QString& destination, const QString& source);

} // namespace RecordingFiles
