// The file, URL, text, process and hardware helpers of the script root.
#include "Orvane/OrvaneScriptRoot.h"

#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/OrvanePaths.h"
#include "Rovuve/Loading/LibrarianTrackDataFactory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The GPIO block whose pin-level register tells the UI's hardware check about the SD card.
constexpr off_t kGpioBlockPhysicalAddress = 0xFF7E0000;
constexpr size_t kGpioBlockMapBytes = 4096;
constexpr size_t kPinLevelRegisterOffset = 0x50;
constexpr uint kHardwareCheckFailed = 0xFFFFFFFFu;

QString directoryPathOfUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme().isEmpty())
        return url.path(QUrl::FullyDecoded);
    return QString();
}

const char* const kNoteNames[12][2] = {{"C", ""},   {"C#", "Db"}, {"D", ""},   {"D#", "Eb"}, {"E", ""},   {"F", ""},
                                      {"F#", "Gb"}, {"G", ""},    {"G#", "Ab"}, {"A", ""},    {"A#", "Bb"}, {"B", ""}};
constexpr int kMinorKeyOffset = 12;
} // namespace

QString localPathFromUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty())
        return url.path(QUrl::FullyDecoded);
    if (scheme == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path(QUrl::FullyDecoded);
    if (scheme == QLatin1String("vfs"))
        return QStringLiteral("vfs:") + url.path(QUrl::FullyDecoded);
    if (url.isLocalFile())
        return url.toLocalFile();
    return QString();
}

QString writeTextToUrl(const QUrl& url, const QString& text, bool append)
{
    if (url.scheme() != QLatin1String("file"))
        return QStringLiteral("Unable to write to file: %1 does not match file scheme").arg(url.toDisplayString());
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return QStringLiteral("Unable to write text to file: %1").arg(file.errorString());
    file.write(text.toUtf8());
    return QString();
}

int keyFromText(const QString& text)
{
    if (text.isEmpty())
        return -1;
    QString key = text.trimmed().section(QLatin1Char(' '), 0, 0);
    bool minor = false;
    for (const char* marker : {"minor", "min", "m"}) {
        if (key.endsWith(QLatin1String(marker), Qt::CaseSensitive) && key.size() > int(strlen(marker))) {
            key.chop(int(strlen(marker)));
            minor = true;
            break;
        }
    }
    if (!minor) {
        for (const char* marker : {"major", "maj"}) {
            if (key.endsWith(QLatin1String(marker)) && key.size() > int(strlen(marker))) {
                key.chop(int(strlen(marker)));
                break;
            }
        }
        if (text.contains(QLatin1String(" minor")))
            minor = true;
    }
    for (int note = 0; note < 12; ++note) {
        for (const char* name : kNoteNames[note]) {
            if (*name && key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return note + (minor ? kMinorKeyOffset : 0);
        }
    }
    return -1;
}

QString OrvaneScriptRoot::localMusicFolder() const
{
    for (const auto location : {QStandardPaths::MusicLocation, QStandardPaths::DocumentsLocation}) {
        const QStringList found = QStandardPaths::standardLocations(location);
        if (!found.isEmpty())
            return found.first();
    }
    return QDir::homePath();
}

void OrvaneScriptRoot::sleepFor(int msecs) const
{
    if (msecs > 0)
        QThread::msleep(ulong(msecs));
}

QString OrvaneScriptRoot::abbreviate(const QString& str, int availableSpace, const QFont& font) const
{
    const QFontMetrics metrics(font);
    QString text = str;
    int stage = -1;
    while (stage != 3) {
        const QRect bounds = metrics.tightBoundingRect(text);
        if (bounds.right() - bounds.left() < availableSpace)
            break;
        text = abbreviateStep(text, stage);
    }
    return text;
}

bool OrvaneScriptRoot::urlExists(const QUrl& url) const
{
    const QString path = localPathFromUrl(url);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QStringList OrvaneScriptRoot::entryList(const QUrl& url, const QStringList& nameFilters, bool recursive) const
{
    const QString path = localPathFromUrl(url);
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists())
        return {};
    QStringList result;
    if (recursive) {
        const QStringList subFolders =
            dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& sub : subFolders)
            result += entryList(QUrl::fromLocalFile(dir.absoluteFilePath(sub)), nameFilters, true);
    }
    const QStringList own = dir.entryList(nameFilters, QDir::NoFilter, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : own)
        result << dir.absoluteFilePath(name);
    return result;
}

QString OrvaneScriptRoot::localFileFromUrl(const QUrl& url) const
{
    return localPathFromUrl(url);
}

QUrl OrvaneScriptRoot::urlFromLocalFile(const QString& localFile) const
{
    return QUrl::fromLocalFile(localFile);
}

QStringList OrvaneScriptRoot::removeFileTypesFromList(const QStringList& fileTypes, const QStringList& list) const
{
    QStringList result;
    for (const QString& entry : list) {
        const bool excluded = std::any_of(fileTypes.begin(), fileTypes.end(), [&](const QString& type) {
            return entry.endsWith(type, Qt::CaseInsensitive);
        });
        if (!excluded)
            result << entry;
    }
    return result;
}

QString OrvaneScriptRoot::roundNumber(double number, int decimals) const
{
    const QByteArray format = "%.0" + QByteArray::number(decimals) + "f";
    return QString::asprintf(format.constData(), number);
}

QString OrvaneScriptRoot::hostName() const
{
    return QHostInfo::localHostName();
}

bool OrvaneScriptRoot::isDirectory(const QUrl& url) const
{
    const QString path = directoryPathOfUrl(url);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString OrvaneScriptRoot::executeCommand(const QString& command) const
{
    // The command runs as a program with arguments, never through a shell, so no
    // text from QML can add commands, redirections or substitutions.
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return QString();
    const QString program = arguments.takeFirst();
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(m_commandTimeoutMs))
        return QString();
    process.closeWriteChannel();
    if (!process.waitForFinished(m_commandTimeoutMs)) {
        qWarning() << "Command did not finish in" << m_commandTimeoutMs << "ms, ended:" << program;
        process.kill();
        process.waitForFinished(m_commandTimeoutMs);
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int OrvaneScriptRoot::getKeyIndex(const QString& key) const
{
    return keyFromText(key);
}

bool OrvaneScriptRoot::contains(const QStringList& list, const QString& value) const
{
    return !value.isEmpty() && list.contains(value);
}

void OrvaneScriptRoot::writeToFile(const QString& filename, const QString& content)
{
    if (!isAllowedFilePath(filename)) {
        qCritical() << "void OrvaneScriptRoot::writeToFile(const QString&, const QString&)"
                    << "Refusing to write outside the skin and user data folders:" << filename;
        return;
    }
    QFile file(filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCritical() << "void OrvaneScriptRoot::writeToFile(const QString&, const QString&)"
                    << "Could not open file for writing:" << filename;
        return;
    }
    if (file.write(content.toUtf8()) < 0)
        qCritical() << "void OrvaneScriptRoot::writeToFile(const QString&, const QString&)" << file.errorString()
                    << "; Filename:" << filename;
}

QString OrvaneScriptRoot::getTextFromFile(const QUrl& url) const
{
    const QString path = localPathFromUrl(url);
    if (path.isEmpty())
        return QStringLiteral("Couldn't find ") + url.toDisplayString();
    QFile file(path);
    if (!isAllowedFilePath(path) || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("Couldn't find ") + path;
    return QString::fromUtf8(file.readAll());
}

QString OrvaneScriptRoot::writeTextToFile(const QUrl& url, const QString& text, bool append)
{
    if (url.scheme() == QLatin1String("file") && !isAllowedFilePath(url.toLocalFile()))
        return QStringLiteral("Unable to write text to file: %1 is outside the skin and user data folders")
            .arg(url.toLocalFile());
    return writeTextToUrl(url, text, append);
}

QString OrvaneScriptRoot::writeTextToFile(const QUrl& url, const QString& text)
{
    return writeTextToFile(url, text, false);
}

QString OrvaneScriptRoot::removeFile(const QUrl& url)
{
    if (url.scheme() != QLatin1String("file"))
        return QStringLiteral("Unable to remove file: %1 does not match file scheme").arg(url.toDisplayString());
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path))
        return QStringLiteral("Unable to remove file: %1 does not exist").arg(path);
    if (!isAllowedFilePath(path))
        return QStringLiteral("Unable to remove file: %1 is outside the skin and user data folders").arg(path);
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("Unable to remove file: %1").arg(file.errorString());
    return QString();
}

bool OrvaneScriptRoot::hasCommandLineArgument(const QString& argument) const
{
    return CommandLineArgumentParser::isSetGlobal(argument);
}

void OrvaneScriptRoot::revealPathInFileManager(const QString& path) const
{
    // There is no file manager on the unit.
    (void)QFileInfo::exists(path);
}

QString OrvaneScriptRoot::resolvePath(const QString& path) const
{
    return QFileInfo(path).canonicalFilePath().normalized(QString::NormalizationForm_C);
}

uint OrvaneScriptRoot::getHardwareCheckRegisterValue() const
{
    const QByteArray device = QFile::encodeName(OrvanePaths::hardwareCheckMemoryDevice());
    const int fd = ::open(device.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        qCritical() << "Failed to open /dev/mem when trying to check hardware! [Stage 1]";
        return kHardwareCheckFailed;
    }
    // A plain file standing in for the device must cover the page, or reading the
    // mapping would end the process with SIGBUS.
    struct stat info {};
    const bool coversPage = ::fstat(fd, &info) == 0
                            && (!S_ISREG(info.st_mode)
                                || info.st_size >= off_t(kGpioBlockPhysicalAddress + kGpioBlockMapBytes));
    void* mapping = coversPage ? ::mmap(nullptr, kGpioBlockMapBytes, PROT_READ, MAP_SHARED, fd,
                                        kGpioBlockPhysicalAddress)
                               : MAP_FAILED;
    if (mapping == MAP_FAILED) {
        qCritical() << "Failed to open /dev/mem when trying to check hardware! [Stage 2]";
        ::close(fd);
        return kHardwareCheckFailed;
    }
    const uint value =
        *reinterpret_cast<const volatile uint32_t*>(static_cast<const char*>(mapping) + kPinLevelRegisterOffset);
    ::munmap(mapping, kGpioBlockMapBytes);
    ::close(fd);
    return value;
}
