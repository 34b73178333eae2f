#pragma once

#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Rovuve/Loading/ITrackDataFactory.h"
#include "kivUtils/Refcounted.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace librarian
{
class Device;
}

// Writes the changes of a drive's packed tracks (copies made when lists were
// packed onto the drive) back into their source tracks: performance data
// (cues, loops, grid) and metadata. First the decks' track data of such
// tracks write what they hold, each on its own thread. A packed track's
// "changed" flag is cleared only once its change reached the source; a
// track whose source is not here, or whose write failed, keeps it for the
// next sync. Ends Success, or Aborted when asked to stop.
class SyncModifiedTracksJob : public LibrarianJob
{
public:
    // How long the job waits for one deck's track data to write.
    static constexpr int kDeckFlushWaitMs = 5000;
    using LoadedTracks = std::function<std::vector<int64_t>()>;

    SyncModifiedTracksJob(std::shared_ptr<librarian::Librarian> library, std::shared_ptr<librarian::Device> device,
                          std::map<qint64, bool> modifiedTracks, const kiv::refptr<ITrackDataFactory>& factory = nullptr,
                          LoadedTracks loadedTracks = {});
    ~SyncModifiedTracksJob() override;

    int priority() const override { return 10; }

protected:
    void run(ThreadWeaver::JobPointer self) override;

private:
    void flushDecks();
    void syncTrack(int64_t trackId);

    std::shared_ptr<librarian::Device> m_device;
    std::map<qint64, bool> m_modifiedTracks;
    kiv::WeakLink m_factory;
    LoadedTracks m_loadedTracks;
};
