#include "Assignments/AssignmentPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeviceAdapterPaths, "kiv.assignments.deviceadapter", QtWarningMsg)

namespace kivAssignments::Midi
{
namespace
{
QString absoluteFolder(const QString& folder)
{
    return QDir::cleanPath(QDir(folder.isEmpty() ? QDir::currentPath() : folder).absolutePath());
}

// The real location of a path whose last parts may not exist yet: the
// deepest existing ancestor resolved through its links, the rest appended.
QString resolvedPath(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const int cut = existing.lastIndexOf('/');
        if (cut <= 0)
            return QDir::cleanPath(path);
        rest = existing.mid(cut) + rest;
        existing = existing.left(cut);
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}
} // namespace

bool AssignmentFolders::contains(const QString& path) const
{
    const QString target = resolvedPath(path);
    QStringList all = presets;
    all.prepend(user);
    for (const QString& folder : all) {
        const QString root = resolvedPath(absoluteFolder(folder));
        if (target.startsWith(root.endsWith('/') ? root : root + '/'))
            return true;
    }
    return false;
}

QStringList AssignmentFolders::scriptFileFolders() const
{
    QStringList folders;
    if (!user.isEmpty())
        folders << user;
    for (const QString& preset : presets)
        if (!preset.isEmpty())
            folders << preset;
    return folders;
}

QString cleanDeviceFileName(const QString& name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (QChar c : name) {
        if (c == '/' || c == '\\' || c.isSpace())
            cleaned += '_';
        else if (c.category() != QChar::Other_Control)
            cleaned += c;
    }
    while (cleaned.contains(QStringLiteral("..")))
        cleaned.replace(QStringLiteral(".."), QStringLiteral("_"));
    return cleaned;
}

QString assignmentBaseName(const std::map<std::string, std::string>& info, const QString& deviceName)
{
    auto it = info.find("AssignmentFileName");
    const QString base = it != info.end() ? QString::fromStdString(it->second) : deviceName;
    return cleanDeviceFileName(base);
}

QUrl findScriptFile(const AssignmentFolders& folders, const QString& fileName, const QString& defaultName,
                    bool useUserFolder)
{
    QFileInfo best;
    auto consider = [&best](const QFileInfo& candidate) {
        if (best.filePath().isEmpty() || candidate.lastModified() > best.lastModified())
            best = candidate;
    };
    if (useUserFolder) {
        const QFileInfo user(QDir(absoluteFolder(folders.user)).filePath(fileName));
        qCDebug(lcDeviceAdapterPaths) << "\tUserAssignmentPath:" << user.absoluteFilePath();
        if (user.exists())
            consider(user);
    }
    for (const QString& preset : folders.presets) {
        const QFileInfo file(QDir(absoluteFolder(preset)).filePath(fileName));
        qCDebug(lcDeviceAdapterPaths) << "\tPreset path:" << file.absoluteFilePath();
        if (file.exists())
            consider(file);
        else
            qCWarning(lcDeviceAdapterPaths) << "Could not find file:" << fileName;
    }
    if (best.filePath().isEmpty())
        return QUrl(kBuiltInScriptsUrl + defaultName);
    return QUrl::fromLocalFile(best.absoluteFilePath());
}

ScriptUrls findScripts(const AssignmentFolders& folders, const QString& baseName, bool useUserFolder)
{
    return {findScriptFile(folders, baseName + kAssignmentFileSuffix, kDefaultAssignmentFile, useUserFolder),
            findScriptFile(folders, baseName + kDeviceFileSuffix, kDefaultDeviceFile, useUserFolder)};
}

std::optional<ScriptUrls> resolveLoad(const AssignmentFolders& folders, const QString& value,
                                      const QString& deviceBaseName)
{
    const QString fileName = value.mid(value.lastIndexOf('/') + 1);
    if (!fileName.endsWith(kAssignmentFileSuffix) && !fileName.endsWith(kDeviceFileSuffix))
        return std::nullopt;
    if (!folders.contains(value)) {
        qCWarning(lcDeviceAdapterPaths) << "Refusing to load a script outside the assignment folders:" << value;
        return std::nullopt;
    }
    const QString base = value.left(value.lastIndexOf('_'));
    qCInfo(lcDeviceAdapterPaths) << "Loading assignment from:" << base;
    const ScriptUrls fallback = findScripts(folders, deviceBaseName, true);
    auto pick = [&folders](const QString& path, const QUrl& otherwise) {
        return QFileInfo::exists(path) && folders.contains(path) ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                                                                 : otherwise;
    };
    return ScriptUrls{pick(base + kAssignmentFileSuffix, fallback.assignment),
                      pick(base + kDeviceFileSuffix, fallback.device)};
}

std::optional<QString> resolveSaveBase(const AssignmentFolders& folders, const QString& value)
{
    const int slash = value.lastIndexOf('/');
    QString name = value.mid(slash + 1);
    if (name.endsWith(kAssignmentFileSuffix) || name.endsWith(kDeviceFileSuffix)) {
        name = name.left(name.lastIndexOf('_'));
    } else if (name.contains('.')) {
        name = name.left(name.lastIndexOf('.'));
    }
    const QString folder = slash < 0 ? value : value.left(slash);
    const QString base = folder + '/' + name;
    if (name.isEmpty() || name.contains(QStringLiteral("..")) || !folders.contains(base)) {
        qCWarning(lcDeviceAdapterPaths) << "Refusing to save scripts outside the assignment folders:" << value;
        return std::nullopt;
    }
    return base;
}

std::optional<std::vector<uint8_t>> parseSendMessageText(const QString& text)
{
    std::vector<uint8_t> bytes;
    for (QString token : text.split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (token.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
            token = token.mid(2);
        bool ok = false;
        const uint value = token.toUInt(&ok, 16);
        if (!ok || token.isEmpty() || value > 0xFFFF || token.startsWith('+') || token.startsWith('-'))
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}
} // namespace kivAssignments::Midi
