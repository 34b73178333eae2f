#include "Rovuve/Core/ZonePlayerList.h"

#include <QLoggingCategory>

#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcZonePlayer, "kiv.orvane.zoneplayer")
} // namespace

ZonePlayerList::ZonePlayerList(kiv::refptr<ZonePlayer> player, ReaderFactory readers)
    : m_player(std::move(player)), m_readers(std::move(readers))
{
    EventManager& events = *m_player->events();
    events.addDeferredHandler(this, &ZonePlayerList::onLoadTrackToFade);
    events.addDeferredHandler(this, &ZonePlayerList::onIdleTrackLoaded);
    events.addDeferredHandler(this, &ZonePlayerList::onTrackEnded);
}

ZonePlayerList::~ZonePlayerList()
{
    EventManager& events = *m_player->events();
    events.removeDeferredHandler(this, &ZonePlayerList::onLoadTrackToFade);
    events.removeDeferredHandler(this, &ZonePlayerList::onIdleTrackLoaded);
    events.removeDeferredHandler(this, &ZonePlayerList::onTrackEnded);
}

void ZonePlayerList::setCrossfadeSeconds(double seconds)
{
    m_player->crossfadeFrames.store(uint32_t(std::ceil(m_player->track().outputRate() * std::max(0.0, seconds))));
}

std::unique_ptr<kivAudioFormatReader> ZonePlayerList::reader(int index)
{
    auto r = m_readers(m_tracks[index]);
    if (!r)
        qCWarning(lcZonePlayer) << "Zone player: cannot open" << m_tracks[index] << "- it plays as silence";
    return r;
}

void ZonePlayerList::play(const QStringList& tracks)
{
    m_tracks = tracks;
    m_finished = false;
    m_fadePending = false;
    if (m_tracks.isEmpty()) {
        stop();
        return;
    }
    m_index = 0;
    m_player->load(reader(0));
    if (!m_player->playing())
        m_player->playPause();
}

void ZonePlayerList::stop()
{
    m_player->deactivate();
    m_index = -1;
    m_finished = true;
}

void ZonePlayerList::onLoadTrackToFade(const ZonePlayerEvents::LoadTrackToFade&)
{
    if (m_index < 0 || m_index + 1 >= m_tracks.size())
        return;
    m_fadePending = true;
    m_player->loadIdle(reader(m_index + 1));
}

// Runs after the player installed the track: the crossfade may start.
void ZonePlayerList::onIdleTrackLoaded(const ZonePlayerEvents::LoadIdleTrack&)
{
    if (!m_fadePending)
        return;
    m_fadePending = false;
    ++m_index;
    m_player->triggerCrossfade();
}

void ZonePlayerList::onTrackEnded(const ZonePlayerEvents::TrackEnded&)
{
    if (m_index < 0)
        return;
    if (m_index + 1 >= m_tracks.size()) {
        stop();
        return;
    }
    // Still playing: the next track starts where the last one stopped.
    ++m_index;
    m_player->load(reader(m_index));
}
