#include "Rovuve/Transport/RegionsSavedLoops.h"

#include "Rovuve/TrackData/LoopData.h"

#include <cmath>
#include <exception>

RegionsSavedLoops::RegionsSavedLoops(const kiv::refptr<LoopRegionsControl>& regions, kiv::refptr<LoopDeck> deck)
    : m_regions(regions)
    , m_deck(std::move(deck))
{
}

std::vector<kivDj::LoopRegion> RegionsSavedLoops::savedLoops()
{
    std::vector<kivDj::LoopRegion> loops;
    const kiv::refptr<LoopRegionsControl> regions = m_regions.lock<LoopRegionsControl>();
    const kiv::refptr<ITrackData> track = regions ? regions->trackData() : nullptr;
    LoopData* data = track ? track->loopData() : nullptr;
    const kiv::refptr<BeatGrid> grid = m_deck->beatGrid();
    if (!data || !grid)
        return loops;
    for (int i = 0; i < LoopRegionsControl::kSlotCount; ++i) {
        const auto slot = static_cast<uint32_t>(i);
        if (!data->isFilled(slot) || !data->loopInSet(slot) || !data->loopOutSet(slot))
            continue;
        // A slot whose frames the grid cannot place is not offered.
        try {
            const double in = grid->sampleToBeat(data->loopIn(slot));
            const double out = grid->sampleToBeat(data->loopOut(slot));
            if (std::isfinite(in) && std::isfinite(out) && in < out)
                loops.emplace_back(in, out, true, true, false);
        } catch (const std::exception&) {
        }
    }
    return loops;
}

void RegionsSavedLoops::takeRegion(const kivDj::LoopRegion& region)
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->takeRegion(region);
}

void RegionsSavedLoops::setActivateEditable(bool editable)
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->setActivateEditable(editable);
}

int RegionsSavedLoops::recordingIndex()
{
    const auto regions = m_regions.lock<LoopRegionsControl>();
    return regions ? regions->recordingIndex() : -1;
}

void RegionsSavedLoops::endRecording()
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->endRecording();
}

void RegionsSavedLoops::finishRecording(const kivDj::LoopRegion& region)
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->finishRecording(region);
}

void RegionsSavedLoops::setStatusIcon(const char* icon)
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->setStatusIcon(QString::fromLatin1(icon));
}

void RegionsSavedLoops::setRecordingIcon(const char* icon)
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->setRecordingIcon(QString::fromLatin1(icon));
}

void RegionsSavedLoops::updateRecordingIcon()
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->updateCreationIcon();
}

void RegionsSavedLoops::setEdgeAvailability(bool available)
{
    if (const auto regions = m_regions.lock<LoopRegionsControl>())
        regions->setEdgeAvailability(available);
}
