#pragma once

#include <QDir>
#include <QRegExp>
#include <QStringList>

#include <cstdint>
#include <functional>

// The files of a folder whose names match a pattern of playable file names,
// counted first and listed afterwards by the jobs that add a folder to the
// library. Both walk the folder in the order the file system gives, skip
// hidden and system files, ask `interrupt` before every entry and stop with
// what they found so far once it answers true. The whole file name must
// match. An empty `interrupt` throws std::bad_function_call.
int64_t countMatchingFiles(const QDir& folder, const QRegExp& pattern, bool recursive,
                           const std::function<bool()>& interrupt);
QStringList listMatchingFiles(const QDir& folder, const QRegExp& pattern, bool recursive,
                              const std::function<bool()>& interrupt);
