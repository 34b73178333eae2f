#pragma once

// Small file and data helpers other parts of the program call: unpacking a
// stored blob, tidying the local copy of a library kept in a cloud folder,
// and leaving a text in a file named by a URL.
//
// Threads: any; no state.

#include <QByteArray>
#include <QString>

#include <vector>

// The bytes of a blob in Qt's compressed form (a 4-byte big-endian length,
// then a zlib stream), unpacked; empty for bytes that are not such a blob.
// The blob is read in place, not copied.
QByteArray uncompressBlob(const std::vector<unsigned char>& blob);

// Writes the text as UTF-8 into the local file the URL names ("file://"
// only). The file is made afresh: an existing file or link of that name is
// removed first and the new one is created exclusively without following
// links, so that nobody who can write the folder (the updaters write into
// the shared temporary folder) can point the write at another file. False
// when the URL names no local file, the old entry cannot be removed or the
// file cannot be made, and when the write fails.
bool writeTextToUrl(const QString& url, const QString& text);

// The downloaded library of a cloud folder (a drive's "Solvar Library/
// Cloud/Dropbox"): its "Solvar Library" subfolder holds "m.db" and "p.db",
// each with a hidden companion "." + name + ".json", and ".dl" for
// downloads in progress.
namespace cloudlibrary
{
// Removes "m.db", its companion, "p.db", its companion, in that order;
// false at the first removal that fails (the rest stay).
bool removeDownloadedDatabases(const QString& localDropboxFolder);
// Removes the plain files with a dot in their names from ".dl"; false at
// the first removal that fails.
bool clearDownloadFolder(const QString& localDropboxFolder);
} // namespace cloudlibrary
