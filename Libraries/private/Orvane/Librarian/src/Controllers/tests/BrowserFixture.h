// A library of two temporary drives for the browser's tests: a few tracks on
// each, the crate "House" on drive A (with "House/Deep" below it) and the
// playlist "Set" on drive B, a job queue, and a state map with two decks
// whose load properties exist as the deck controls make them.
#pragma once

#include "Librarian/src/Controllers/LibrarianController.h"

#include "Orvane/Controller/Database/Jobs/JobController.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Track.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <ThreadWeaver/Queue>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace browsertest
{
constexpr int kWaitMs = 20000;

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline void pumpFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

struct TrackEntry
{
    std::string title;
    std::string artist;
    int key = -1;
    int year = 0;
};

inline kiv::refptr<StateMap> makeBrowserMap(const std::map<std::string, std::string>& configuration)
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    for (const auto& [key, value] : configuration)
        map->getProperty("/Configuration/" + key)->set(State::makeStringLiteral(value.c_str()), true);
    return map;
}

class BrowserLibrary
{
public:
    // Without a map, one with two decks and a shown browse view.
    explicit BrowserLibrary(kiv::refptr<StateMap> stateMap = nullptr)
        : map(stateMap ? stateMap : makeBrowserMap({{"NumberOfDecks", "2"}}))
    {
        if (!stateMap) {
            for (int deck = 1; deck <= 2; ++deck)
                map->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/LoadToDeck")
                    ->set(State::makeStringLiteralFlagged(""), true);
            map->getProperty("/GUI/ShowBrowseView")->set(State::makeTwoState("No", "Yes", 1), true);
        }
        library = std::make_shared<librarian::Librarian>();
        deviceA = library->openDrive(driveA.path().toStdString(), true);
        deviceB = library->openDrive(driveB.path().toStdString(), false);
        library->setCurrentDevice(deviceA);
        jobs = kiv::makeRef<JobController>(map, nullptr);
        jobs->start();
        client = kiv::makeRef<StateNode>(nullptr, "Client", map);
    }
    ~BrowserLibrary()
    {
        root.reset();
        jobs->stop();
    }

    void fill()
    {
        add(deviceA, {{"Alpha", "Ann", 1, 1999},
                      {"Bravo", "Bert"},
                      {"Charlie", "Cleo", 2},
                      {"Delta", "Dana"},
                      {"Tango", "Alma"}});
        add(deviceB, {{"Echo", "Eve"}, {"Foxtrot", "Finn", 3}, {"Golf", "Gus"}});
        crate(deviceA, {"House"}, {"Alpha", "Charlie"});
        crate(deviceA, {"House", "Deep"}, {"Tango"});
        playlistId = playlist(deviceB, {"Set"}, {"Golf", "Echo"});
    }

    void makeRoot()
    {
        root = kiv::makeRef<LibrarianController>(client.get(), map, library, jobs);
    }

    void add(const std::shared_ptr<librarian::Device>& device, const std::vector<TrackEntry>& entries,
             const std::map<std::string, std::string>& files = {})
    {
        std::vector<librarian::TrackRow> rows;
        for (const auto& entry : entries) {
            librarian::TrackRow row;
            const auto file = files.find(entry.title);
            const std::string name = file != files.end() ? file->second : entry.title + ".mp3";
            row.path.set(device->getRootPath() + "/" + name);
            row.filename.set(name);
            row.setText("title", entry.title);
            row.setText("artist", entry.artist);
            if (entry.key >= 0)
                row.category("key").set(entry.key);
            if (entry.year)
                row.year.set(entry.year);
            rows.push_back(row);
        }
        std::vector<int64_t> added;
        ASSERT_EQ(library->addTracks(*device->getDatabases().front(), rows, &added), 0);
        for (size_t i = 0; i < entries.size(); ++i)
            ids[entries[i].title] = added[i];
    }

    std::vector<std::shared_ptr<librarian::Track>> tracks(const std::vector<std::string>& titles)
    {
        std::vector<std::shared_ptr<librarian::Track>> out;
        for (const auto& title : titles)
            out.push_back(library->getTrack(ids.at(title)));
        return out;
    }

    void crate(const std::shared_ptr<librarian::Device>& device, const std::vector<std::string>& path,
               const std::vector<std::string>& titles)
    {
        librarian::List list;
        ASSERT_EQ(library->createList(4, device->getDatabases().front(), path, false, list, false), 0);
        ASSERT_EQ(list.addTracks(tracks(titles), -1, false), 0);
    }

    int64_t playlist(const std::shared_ptr<librarian::Device>& device, const std::vector<std::string>& path,
                     const std::vector<std::string>& titles)
    {
        auto list = std::make_shared<librarian::List>();
        EXPECT_EQ(library->createList(1, device->getDatabases().front(), path, false, *list, false), 0);
        EXPECT_EQ(list->addTracks(tracks(titles), -1, false), 0);
        return list->getUniversalId();
    }

    void rename(const std::string& title, const std::string& newTitle)
    {
        const auto track = library->getTrack(ids.at(title));
        ASSERT_TRUE(track);
        auto row = track->row();
        row.setText("title", newTitle);
        track->setRow(row);
        ASSERT_EQ(track->update(true), 0);
    }

    QString rootA() const { return driveA.path(); }
    QString rootB() const { return driveB.path(); }

    QTemporaryDir driveA;
    QTemporaryDir driveB;
    kiv::refptr<StateMap> map;
    std::shared_ptr<librarian::Librarian> library;
    std::shared_ptr<librarian::Device> deviceA;
    std::shared_ptr<librarian::Device> deviceB;
    kiv::refptr<JobController> jobs;
    kiv::refptr<StateNode> client;
    kiv::refptr<LibrarianController> root;
    std::map<std::string, int64_t> ids;
    int64_t playlistId = -1;
};

// The song texts of the model's rows, in row order.
inline std::vector<std::string> songs(const LibrarianCollectionModel& model)
{
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.push_back(model.data(model.index(row), LibrarianCollectionModel::SongRole).toString().toStdString());
    return out;
}

inline bool settled(LibrarianCollectionController& controller)
{
    // The rows on screen are the shown collection's (no earlier one stands in).
    return !controller.isQueryRunning() && controller.isCurrentCollectionComplete() &&
        controller.model()->trackCollection() == controller.displayedCollection();
}
} // namespace browsertest
