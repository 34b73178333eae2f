// A Librarian, a Database in a fresh folder and the log lines they wrote.
#pragma once

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnectionSqlite.h"
#include "Librarian/src/Database/Statement.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace librarian::testing
{
// Waits on any thread for a condition another thread brings about.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

struct LogLine
{
    int level;
    std::string name;
    std::string text;
};

class LogSink
{
public:
    LoggingObject::LoggerFunction function()
    {
        return [this](LoggingObject::Level level, const std::string& name, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back({level, name, text});
        };
    }
    std::vector<LogLine> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int count(const std::string& fragment) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& line : m_lines)
            n += line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};

class DatabaseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_librarian = std::make_shared<Librarian>(m_log.function());
        m_database = Database::create(m_log.function(), folder(), m_librarian, true, DATABASE_TYPE_NORMAL);
        ASSERT_TRUE(m_database);
    }

    std::string folder() const { return m_dir.path().toStdString() + "/Solvar Library"; }
    std::string metadataPath() const { return folder() + "/m.db"; }

    std::shared_ptr<DatabaseConnectionSqlite> openMetadata()
    {
        return std::make_shared<DatabaseConnectionSqlite>(m_log.function(), MetadataSchema, metadataPath(),
                                                          m_database, false);
    }

    static sqlite3* handleOf(DatabaseConnectionInterface& connection)
    {
        auto* sqlite =
            dynamic_cast<DatabaseConnectionSqlite*>(connection.findByType(typeid(DatabaseConnectionSqlite)));
        return sqlite ? sqlite->nativeHandle() : nullptr;
    }

    static long long countRows(DatabaseConnectionInterface& connection, const std::string& table)
    {
        auto statement = throwOnConnectionError(connection, "SELECT COUNT(*) FROM " + table);
        long long count = -1;
        EXPECT_EQ(statement->executeForNextResult(), 0);
        EXPECT_EQ(statement->getInt64(0, count), 0);
        return count;
    }

    QTemporaryDir m_dir;
    LogSink m_log;
    std::shared_ptr<Librarian> m_librarian;
    std::shared_ptr<Database> m_database;
};
} // namespace librarian::testing
