#pragma once

// Small conversions the browser's jobs and filters share: musical keys as the
// library stores them, the name pattern of the accepted audio files.
//
// Threads: any; no state.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace browser
{
// The library's key number (0 C, 1 Am, 2 G, ... along the circle of fifths)
// of a key text as tags hold it ("Am", "F#m", "Db", "C minor", "8A");
// negative when the text names no key.
int keyFromText(const QString& text);

// The keys a DJ mixes with key k (0..23): its relative, and the keys a fifth
// below and above. Any other number has only itself.
std::vector<int> compatibleKeys(int key);

// A case-insensitive pattern that matches a whole file name ending in one of
// the extensions ("mp3" or ".mp3"); every name for an empty list.
QRegularExpression extensionListRegExp(const QStringList& extensions);
} // namespace browser
