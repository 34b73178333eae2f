#include "Orvane/Controller/Database/Jobs/FolderScan.h"

#include <QFileInfo>

namespace
{
QFileInfoList entriesOf(const QDir& folder, bool recursive)
{
    QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    if (recursive)
        filters |= QDir::Dirs;
    return folder.entryInfoList(filters, QDir::Unsorted);
}

// Interrupted walks stop the whole scan, not only the folder they are in.
template <class Visit>
bool walk(const QDir& folder, const QRegExp& pattern, bool recursive, const std::function<bool()>& interrupt,
          const Visit& visit)
{
    for (const QFileInfo& entry : entriesOf(folder, recursive)) {
        if (interrupt())
            return false;
        if (entry.isDir()) {
            if (!walk(QDir(entry.absoluteFilePath()), pattern, recursive, interrupt, visit))
                return false;
        } else if (pattern.exactMatch(entry.fileName())) {
            visit(entry);
        }
    }
    return true;
}
} // namespace

int64_t countMatchingFiles(const QDir& folder, const QRegExp& pattern, bool recursive,
                           const std::function<bool()>& interrupt)
{
    if (!interrupt)
        throw std::bad_function_call();
    int64_t count = 0;
    walk(folder, pattern, recursive, interrupt, [&](const QFileInfo&) { ++count; });
    return count;
}

QStringList listMatchingFiles(const QDir& folder, const QRegExp& pattern, bool recursive,
                              const std::function<bool()>& interrupt)
{
    if (!interrupt)
        throw std::bad_function_call();
    QStringList files;
    walk(folder, pattern, recursive, interrupt, [&](const QFileInfo& entry) { files << entry.absoluteFilePath(); });
    return files;
}
