#pragma once

#include "Orvane/Controller/Database/Jobs/IdempotentJob.h"

#include <QString>

#include <memory>

namespace librarian
{
class Librarian;
class Track;
} // namespace librarian

// Finds the track of a file (a deck's new track) and refreshes whether its
// file is there. Lookups are never collapsed: every caller wants its answer.
class GetTrackByFilePathJob : public IdempotentJob
{
public:
    GetTrackByFilePathJob(const std::weak_ptr<librarian::Librarian>& librarian, const QString& path);
    ~GetTrackByFilePathJob() override;

    bool isEquivalentTo(const IdempotentJob* other) const override;
    // Empty until the job found a track; read once the job has ended.
    std::shared_ptr<librarian::Track> result() const;

protected:
    void runOnce(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    QString m_path;
    bool m_refreshAvailability = true;
    std::shared_ptr<librarian::Track> m_result;
};

// Stores a tempo the analyzer found for a loaded file as the track's analysed
// tempo. Equal requests that arrive while one runs collapse into one rerun.
class UpdateTrackByFilePathJob : public IdempotentJob
{
public:
    UpdateTrackByFilePathJob(const std::weak_ptr<librarian::Librarian>& librarian, const QString& path,
                             bool writeFlag, double analysedTempo);
    ~UpdateTrackByFilePathJob() override;

    bool isEquivalentTo(const IdempotentJob* other) const override;

    // Whether two tempos count as the same: below double precision apart,
    // or within a relative 1e-5 of the larger.
    static bool sameTempo(double a, double b);

protected:
    void runOnce(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    QString m_path;
    double m_analysedTempo;
    bool m_checkPerformanceData = true;
    bool m_writeFlag;
};
