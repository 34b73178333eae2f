#include "Librarian/src/LibraryVocabulary.h"

#include <QRegularExpression>
#include <QTextStream>

namespace librarian::vocabulary
{
const char* folderSuffix(LibraryFolder folder)
{
    switch (folder) {
    case LibraryFolder::Live:
        return "/Solvar Library";
    case LibraryFolder::Backup:
        return "/Solvar Library Backup";
    case LibraryFolder::BackupTemporary:
        return "/Solvar Library Backup Temporary";
    case LibraryFolder::BackupComplete:
        return "/Solvar Library Backup Complete";
    case LibraryFolder::BackupRollBack:
        return "/Solvar Library Backup RollBack";
    case LibraryFolder::RestoreTemporary:
        return "/Solvar Library Restore Temporary";
    case LibraryFolder::RestoreComplete:
        return "/Solvar Library Restore Complete";
    case LibraryFolder::RollBack:
        return "/Solvar Library RollBack";
    }
    return "";
}

std::string libraryFolder(const std::string& musicFolder, LibraryFolder folder)
{
    return musicFolder + folderSuffix(folder);
}

const QStringList& folderBrowserSkippedFolders()
{
    static const QStringList folders{QStringLiteral("System Volume Information"), QStringLiteral("FOUND.000"),
                                     QStringLiteral("$RECYCLE.BIN")};
    return folders;
}

const QStringList& gatheringSkippedFolders()
{
    static const QStringList folders{QStringLiteral(".Trashes"), QStringLiteral(".Spotlight-V100"),
                                     QStringLiteral(".fseventsd"), QStringLiteral("System Volume Information"),
                                     QStringLiteral("FOUND.000"), QStringLiteral("$RECYCLE.BIN")};
    return folders;
}

namespace
{
QString folderName(QString text, const QString& fallback)
{
    if (text.isEmpty())
        return fallback;
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|.]"));
    text.replace(forbidden, QStringLiteral("_"));
    if (text.back().isSpace())
        text.back() = QLatin1Char('_');
    return text;
}
} // namespace

QString packedTrackFolder(const QString& destinationRoot, const QString& artist, const QString& album)
{
    QString folder = destinationRoot + QStringLiteral("/Music/")
                     + folderName(artist, QStringLiteral("Unknown Artist")) + QLatin1Char('/')
                     + folderName(album, QStringLiteral("Unknown Album")) + QLatin1Char('/');
    while (folder.contains(QStringLiteral("//")))
        folder.replace(QStringLiteral("//"), QStringLiteral("/"));
    return folder;
}

bool isValidListTitle(const QString& title)
{
    return !title.isEmpty() && !title.contains(QLatin1Char(';')) && !title.contains(kListPathSeparator);
}

int listTypeOfModelKind(int modelKind)
{
    return modelKind >= 0 && modelKind <= 4 ? modelKind + 1 : 0;
}

int modelKindOfListType(int listType)
{
    return listType >= 1 && listType <= 5 ? listType - 1 : 3;
}

std::string listTypeName(bool isFolder, int listType)
{
    if (isFolder)
        return "Folder";
    switch (listType) {
    case 1:
        return "Playlist";
    case 2:
        return "History list";
    case 3:
        return "Prepare list";
    case 5:
        return "Craylist";
    default:
        return "Crate";
    }
}

QString packingJobName(int listType)
{
    if (listType == 4)
        return QStringLiteral("PackCrates");
    if (listType == 1)
        return QStringLiteral("PackPlaylists");
    return QString();
}

QString newHistoryListTitle(int64_t secondsSinceEpoch)
{
    QString title;
    QTextStream stream(&title);
    stream << kHistoryTitleNotEdited << qint64(secondsSinceEpoch);
    stream.flush();
    return title;
}
} // namespace librarian::vocabulary
