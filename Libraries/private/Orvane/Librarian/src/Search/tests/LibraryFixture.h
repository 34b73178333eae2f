// A Librarian with two drives, each with its library folder, and a few
// tracks on each.
#pragma once

#include "Librarian/Librarian.h"
#include "Librarian/src/Columns/TrackRow.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/tests/DatabaseFixture.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/ResultCodes.h"
#include "Librarian/src/Search/TrackCollection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace librarian::testing
{
struct TrackFields
{
    std::string relativePath;
    std::map<std::string, std::string> texts;
    int key = -1;
};

class LibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_driveA.isValid());
        ASSERT_TRUE(m_driveB.isValid());
        m_librarian = std::make_shared<Librarian>(m_log.function());
        m_deviceA = m_librarian->openDrive(rootA(), true);
        m_deviceB = m_librarian->openDrive(rootB(), false);
        ASSERT_TRUE(m_deviceA);
        ASSERT_TRUE(m_deviceB);
    }

    std::string rootA() const { return m_driveA.path().toStdString(); }
    std::string rootB() const { return m_driveB.path().toStdString(); }
    std::shared_ptr<Database> databaseA() const { return m_deviceA->getDatabases().front(); }
    std::shared_ptr<Database> databaseB() const { return m_deviceB->getDatabases().front(); }

    static TrackRow makeTrack(const std::string& root, const TrackFields& fields)
    {
        TrackRow track;
        std::string path = root;
        path += '/';
        path += fields.relativePath;
        track.path.set(path);
        const size_t slash = fields.relativePath.find_last_of('/');
        track.filename.set(slash == std::string::npos ? fields.relativePath : fields.relativePath.substr(slash + 1));
        for (const auto& [attribute, text] : fields.texts)
            track.setText(attribute, text);
        if (fields.key >= 0)
            track.category("key").set(fields.key);
        return track;
    }

    // Adds the tracks to a drive and remembers each one's universal id under
    // its title.
    void addTracks(const std::shared_ptr<Database>& database, const std::string& root,
                   const std::vector<TrackFields>& tracks)
    {
        std::vector<TrackRow> rows;
        for (const auto& fields : tracks)
            rows.push_back(makeTrack(root, fields));
        std::vector<int64_t> ids;
        ASSERT_EQ(m_librarian->addTracks(*database, rows, &ids), 0);
        for (size_t i = 0; i < tracks.size(); ++i)
            m_ids[tracks[i].texts.at("title")] = ids[i];
    }

    // One track, "<title>.mp3" at the top of the drive, remembered under its
    // title; `edit` sets more of its row. -1 when it was not added.
    int64_t addTrack(const std::shared_ptr<Database>& database, const std::string& root, const std::string& title,
                     const std::function<void(TrackRow&)>& edit = {})
    {
        std::vector<TrackRow> rows{makeTrack(root, {title + ".mp3", {{"title", title}}})};
        if (edit)
            edit(rows[0]);
        std::vector<int64_t> ids;
        EXPECT_EQ(m_librarian->addTracks(*database, rows, &ids), result::Ok);
        m_ids[title] = ids.empty() ? -1 : ids[0];
        return m_ids[title];
    }

    // The first column of the query's first row; -1 when there is none.
    static long long number(DatabaseConnectionInterface& connection, const std::string& sql)
    {
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(connection.prepare(sql, statement), result::Ok) << sql;
        long long value = -1;
        if (statement && statement->executeForNextResult() == result::Ok)
            statement->getInt64(0, value);
        return value;
    }

    std::vector<std::string> titlesOf(const std::vector<int64_t>& ids) const
    {
        std::vector<std::string> titles;
        for (int64_t id : ids) {
            std::string title = "?";
            for (const auto& [name, known] : m_ids)
                if (known == id)
                    title = name;
            titles.push_back(title);
        }
        return titles;
    }

    std::vector<std::string> search(const std::string& text, const OrderRequest& order = {{0, 0}})
    {
        auto result = std::make_shared<TrackCollection>();
        EXPECT_EQ(m_librarian->searchTracks(text, order, result), 0) << text;
        return titlesOf(result->trackIds());
    }

    QTemporaryDir m_driveA;
    QTemporaryDir m_driveB;
    LogSink m_log;
    std::shared_ptr<Librarian> m_librarian;
    std::shared_ptr<Device> m_deviceA;
    std::shared_ptr<Device> m_deviceB;
    std::map<std::string, int64_t> m_ids;
};
} // namespace librarian::testing
