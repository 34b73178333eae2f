#pragma once

#include <QByteArray>
#include <QString>

// Small files that other programs read after Orvane ended (the quit reason, the
// version record) live in shared folders such as /tmp. They are never opened
// through a symbolic link, and they are replaced as a whole, so a reader sees
// either the old or the new content and a planted link cannot redirect a write.
// Any thread; blocking file I/O.
namespace SafeFile
{
// Writes contents to a new file beside path and renames it over path.
// On failure path is left as it was and errorText (when given) says why.
bool replaceContents(const QString& path, const QByteArray& contents, QString* errorText = nullptr);

// Reads a regular file without following a link at its last component.
bool readContents(const QString& path, QByteArray* contents, QString* errorText = nullptr);

// Removes path (a link is removed itself, never its target). A missing file is success.
bool remove(const QString& path, QString* errorText = nullptr);
} // namespace SafeFile
