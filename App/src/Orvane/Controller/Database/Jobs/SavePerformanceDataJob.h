#pragma once

#include "Orvane/Controller/Database/Jobs/IdempotentJob.h"

#include <memory>

namespace librarian
{
class Database;
class Librarian;
class PerformanceDataRow;
} // namespace librarian

// Writes one performance-data row of a track through its database's
// performance connection and, when asked, tells the library that the
// track's performance data changed. Two jobs of the same row object and
// database never run at once; a request that arrives while one runs makes
// it write once more when it is done.
class SavePerformanceDataJob : public IdempotentJob
{
public:
    SavePerformanceDataJob(std::shared_ptr<librarian::Librarian> library,
                           std::shared_ptr<librarian::PerformanceDataRow> row,
                           std::shared_ptr<librarian::Database> database, bool notify);
    ~SavePerformanceDataJob() override;

    bool isEquivalentTo(const IdempotentJob* other) const override;

protected:
    void runOnce(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Librarian> m_library;
    std::shared_ptr<librarian::PerformanceDataRow> m_row;
    std::shared_ptr<librarian::Database> m_database;
    int m_notify;
};
