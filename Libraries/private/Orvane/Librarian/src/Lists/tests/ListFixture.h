// Drive A with six tracks and drive B with one, and helpers to read a list's
// entries back as (title, track number) pairs.
#pragma once

#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Notifications.h"
#include "Librarian/src/Search/tests/LibraryFixture.h"

#include <utility>

namespace librarian::testing
{
using Titles = std::vector<std::string>;
using Numbered = std::vector<std::pair<std::string, int>>;

class ListFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        std::vector<TrackFields> tracks;
        for (const char* title : {"T1", "T2", "T3", "T4", "T5", "T6"})
            tracks.push_back({std::string("Music/") + title + ".mp3", {{"title", title}}});
        addTracks(databaseA(), rootA(), tracks);
        addTracks(databaseB(), rootB(), {{"Music/B1.mp3", {{"title", "B1"}}}});
        m_connection = databaseA()->getMetaDataConnection();
        ASSERT_TRUE(m_connection);
    }

    std::vector<int64_t> ids(const Titles& titles) const
    {
        std::vector<int64_t> result;
        for (const auto& title : titles)
            result.push_back(m_ids.at(title));
        return result;
    }

    std::shared_ptr<List> makeList(int type, const Titles& path)
    {
        auto list = std::make_shared<List>();
        EXPECT_EQ(List::resolveListPath(databaseA(), type, path, false, *list), 0);
        return list;
    }

    // Entries by title in the list's order, with their numbers.
    Numbered entries(const List& list)
    {
        Numbered result;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT trackId, trackNumber FROM ListTrackList WHERE listId = ? AND "
                                        "listType = ? ORDER BY trackNumber, id",
                                        statement),
                  0);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues({list.id.value(), list.type.value()}), 0);
        while (statement->executeForNextResult() == 0) {
            long long local = 0;
            int number = 0;
            statement->getInt64(0, local);
            statement->getInt(1, number);
            result.emplace_back(titlesOf({databaseA()->getUniversalTrackId(local)}).front(), number);
        }
        return result;
    }

    static Numbered numbered(const Titles& titles)
    {
        Numbered result;
        for (size_t i = 0; i < titles.size(); ++i)
            result.emplace_back(titles[i], static_cast<int>(i + 1));
        return result;
    }

    long long storedCount(const List& list)
    {
        long long count = -1;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare("SELECT trackCount FROM List WHERE id = ? AND type = ?", statement), 0);
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues({list.id.value(), list.type.value()}), 0);
        if (statement->executeForNextResult() == 0)
            statement->getInt64(0, count);
        return count;
    }

    long long countRows(const std::string& sql, const std::vector<DatabaseValue>& values = {})
    {
        long long count = -1;
        std::shared_ptr<StatementInterface> statement;
        EXPECT_EQ(m_connection->prepare(sql, statement), 0) << sql;
        StatementLock lock(*statement);
        EXPECT_EQ(statement->bindValues(values), 0);
        if (statement->executeForNextResult() == 0)
            statement->getInt64(0, count);
        return count;
    }

    std::shared_ptr<DatabaseConnectionInterface> m_connection;
};

// Collects the list notifications the library posts.
class ListRecorder : public kiv::Notifier::Observer
{
public:
    explicit ListRecorder(const std::shared_ptr<Librarian>& librarian)
    {
        librarian->notifier()->registerHandler(this, &ListRecorder::onAdded);
        librarian->notifier()->registerHandler(this, &ListRecorder::onRearranged);
        librarian->notifier()->registerHandler(this, &ListRecorder::onCount);
        librarian->notifier()->registerHandler(this, &ListRecorder::onTitle);
        librarian->notifier()->registerHandler(this, &ListRecorder::onRemoved);
    }
    ~ListRecorder() { disconnectAll(); }

    void onAdded(const ListNotification::TracksAdded& added) { this->added.push_back(added); }
    void onRearranged(const ListNotification::TracksRearranged& rearranged) { this->rearranged.push_back(rearranged); }
    void onCount(const ListNotification::TrackCountChanged& changed) { counts.push_back(changed); }
    void onTitle(const ListNotification::TitleChanged& changed) { titles.push_back(changed); }
    void onRemoved(const ListNotification::Removed& removed) { this->removed.push_back(removed); }

    // The paths the TitleChanged records carry, as their lists hold them.
    std::vector<std::string> titledPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& changed : titles)
            paths.push_back(changed.list ? changed.list->path.value() : "(none)");
        return paths;
    }

    std::vector<ListNotification::TracksAdded> added;
    std::vector<ListNotification::TracksRearranged> rearranged;
    std::vector<ListNotification::TrackCountChanged> counts;
    std::vector<ListNotification::TitleChanged> titles;
    std::vector<ListNotification::Removed> removed;
};
} // namespace librarian::testing
