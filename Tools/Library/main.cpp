// orvane-library: the library of drives from the command line.
//
//   orvane-library create DRIVE              creates DRIVE/"Solvar Library" (m.db, p.db)
//   orvane-library add DRIVE FOLDER          adds the audio files below FOLDER with their tags
//   orvane-library list DRIVE...             every track of the drives, by title
//   orvane-library search TEXT DRIVE...      the tracks holding every word of TEXT
//
// Tracks print as "<file path>\t<artist>\t<title>\t<key>", one per line; the
// first drive named is the main drive.
#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Librarian/src/Search/TrackSearch.h"
#include "Rovuve/Loading/Readers/MetaDataReader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr size_t kBatch = 500;

void toStderr(librarian::LoggingObject::Level level, const std::string&, const std::string& text)
{
    if (level >= librarian::LoggingObject::Warning)
        std::fprintf(stderr, "orvane-library: %s\n", text.c_str());
}

int usage()
{
    std::fprintf(stderr, "usage: orvane-library create DRIVE\n"
                         "       orvane-library add DRIVE FOLDER\n"
                         "       orvane-library list DRIVE...\n"
                         "       orvane-library search TEXT DRIVE...\n");
    return 2;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

std::string absolutePath(const QString& path) { return utf8(QFileInfo(path).absoluteFilePath()); }

bool isAudioFile(const QString& path)
{
    static const QStringList suffixes = {"mp3", "flac", "ogg", "oga", "wav", "aif", "aiff", "m4a", "mp4", "aac"};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// A key as the tags write it ("Am", "F#m"); -1 when no key name matches.
int keyOf(const QString& text)
{
    const auto keys = librarian::matchingKeys(utf8(text));
    return keys.empty() ? -1 : keys.front();
}

bool trackFromFile(const std::shared_ptr<kivFileFactory>& files, const QString& path, librarian::TrackRow& track)
{
    kiv::refptr<kivFile> file = files->createFile(path.toUtf8().constData(), kivFileFactory::kAllowWrapper);
    TrackTagInfo tags;
    if (!file || !file->open(kivFile::kReadOnly) || !MetaDataReader::readTags(file, tags, 0))
        return false;
    track.path.set(utf8(path));
    track.filename.set(utf8(QFileInfo(path).fileName()));
    track.fileBytes.set(QFileInfo(path).size());
    bool ok = false;
    if (const int seconds = tags.length.toInt(&ok); ok)
        track.length.set(seconds);
    if (const int bitrate = tags.bitrate.toInt(&ok); ok)
        track.bitrate.set(bitrate);
    if (const int year = tags.year.toInt(&ok); ok && year > 0)
        track.year.set(year);
    if (const double bpm = tags.bpm.toDouble(&ok); ok && bpm > 0)
        track.bpm.set(static_cast<int>(bpm + 0.5));
    const std::pair<const char*, QString> texts[] = {
        {"title", tags.title.isEmpty() ? QFileInfo(path).completeBaseName() : tags.title},
        {"artist", tags.artist},     {"album", tags.album},       {"genre", tags.genre},
        {"comment", tags.comment},   {"label", tags.label},       {"composer", tags.composer},
        {"remixer", tags.remixer},   {"fileType", tags.fileType}, {"directory", QFileInfo(path).absolutePath()}};
    for (const auto& [attribute, text] : texts)
        track.setText(attribute, utf8(text));
    if (const int key = keyOf(tags.key); key >= 0)
        track.category("key").set(key);
    track.category("dateAdded").set(static_cast<long long>(std::time(nullptr)));
    track.updateCalculatedLength();
    return true;
}

std::shared_ptr<librarian::Librarian> openDrives(const QStringList& drives)
{
    auto librarian = std::make_shared<librarian::Librarian>(&toStderr);
    for (int i = 0; i < drives.size(); ++i) {
        if (!QFileInfo(drives[i]).isDir()) {
            std::fprintf(stderr, "orvane-library: no such folder %s\n", qPrintable(drives[i]));
            return nullptr;
        }
        if (!librarian->openDrive(absolutePath(drives[i]), i == 0))
            return nullptr;
    }
    return librarian;
}

int add(const QString& drive, const QString& folder)
{
    auto librarian = openDrives({drive});
    if (!librarian)
        return 1;
    auto database = librarian->devices().front()->getDatabases().front();
    auto files = std::make_shared<kivFileFactory>();
    std::vector<librarian::TrackRow> batch;
    int added = 0;
    int skipped = 0;
    int known = 0;
    auto connection = database->getMetaDataConnection();
    if (!connection)
        return 1;
    const librarian::TrackColumnRef pathColumn = librarian::trackColumnNamed("path");
    const bool asStored =
        librarian::trackpaths::pathsUsedAsStored(database->databaseType(), database->keepsPathsAsStored());
    // A file already in the library (or twice in this run) is not added again.
    std::set<std::string> storedPaths;
    const auto isKnown = [&](const QString& path) {
        const std::string stored = librarian::trackpaths::makeRelative(database->rootFolder(), utf8(path), asStored);
        if (!storedPaths.insert(stored).second)
            return true;
        std::vector<std::shared_ptr<librarian::TrackRow>> rows;
        librarian::track::query(*connection, {{pathColumn, librarian::track::Equal, stored}}, 0, {}, rows);
        return !rows.empty();
    };
    const auto flush = [&] {
        if (batch.empty())
            return true;
        if (const int rc = librarian->addTracks(*database, batch); rc != 0) {
            std::fprintf(stderr, "orvane-library: writing tracks failed (code %d)\n", rc);
            return false;
        }
        added += static_cast<int>(batch.size());
        batch.clear();
        return true;
    };
    QStringList paths;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QFileInfo(it.next()).absoluteFilePath();
    paths.sort();
    for (const QString& path : paths) {
        if (!isAudioFile(path))
            continue;
        if (isKnown(path)) {
            ++known;
            continue;
        }
        librarian::TrackRow track;
        if (!trackFromFile(files, path, track)) {
            std::fprintf(stderr, "orvane-library: cannot read tags of %s\n", qPrintable(path));
            ++skipped;
            continue;
        }
        batch.push_back(std::move(track));
        if (batch.size() >= kBatch && !flush())
            return 1;
    }
    if (!flush())
        return 1;
    std::printf("added %d tracks", added);
    if (known)
        std::printf(", %d already in the library", known);
    if (skipped)
        std::printf(", %d unreadable", skipped);
    std::printf("\n");
    return 0;
}

int show(const QString& text, const QStringList& drives)
{
    auto librarian = openDrives(drives);
    if (!librarian)
        return 1;
    auto result = std::make_shared<librarian::TrackCollection>();
    // Title, then artist.
    if (librarian->searchTracks(utf8(text), {{0, 0}, {1, 0}}, result) != 0)
        return 1;
    for (int64_t id : result->trackIds()) {
        librarian::TrackRow track;
        if (librarian->readTrack(id, track) != 0)
            continue;
        const auto& key = track.category("key");
        const char* keyText = key.isNull() ? "" : librarian::keyName(std::get<int>(key.value()));
        std::printf("%s\t%s\t%s\t%s\n", librarian->trackFilePath(id).c_str(), track.text("artist").c_str(),
                    track.text("title").c_str(), keyText);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1);
    if (command == "create" && args.size() == 3) {
        QDir().mkpath(args.at(2));
        auto librarian = openDrives({args.at(2)});
        if (!librarian)
            return 1;
        std::printf("%s\n", librarian->devices().front()->getDatabases().front()->folderPath().c_str());
        return 0;
    }
    if (command == "add" && args.size() == 4)
        return add(args.at(2), args.at(3));
    if (command == "list")
        return show(QString(), args.mid(2));
    if (command == "search" && args.size() >= 4)
        return show(args.at(2), args.mid(3));
    return usage();
}
