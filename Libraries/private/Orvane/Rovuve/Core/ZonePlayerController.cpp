#include "Rovuve/Core/ZonePlayerController.h"

#include <QLoggingCategory>

#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcZonePlayer, "kiv.orvane.zoneplayer")
} // namespace

ZonePlayerController::ZonePlayerController(kiv::refptr<ZonePlayer> player, ReaderFactory readers)
    : m_player(std::move(player)), m_readers(std::move(readers))
{
    EventManager& events = *m_player->events();
    events.addDeferredHandler(this, &ZonePlayerController::onLoadTrackToFade);
    events.addDeferredHandler(this, &ZonePlayerController::onIdleTrackLoaded);
    events.addDeferredHandler(this, &ZonePlayerController::onTrackEnded);
}

ZonePlayerController::~ZonePlayerController()
{
    EventManager& events = *m_player->events();
    events.removeDeferredHandler(this, &ZonePlayerController::onLoadTrackToFade);
    events.removeDeferredHandler(this, &ZonePlayerController::onIdleTrackLoaded);
    events.removeDeferredHandler(this, &ZonePlayerController::onTrackEnded);
}

void ZonePlayerController::setCrossfadeSeconds(double seconds)
{
    m_player->crossfadeFrames.store(uint32_t(std::ceil(m_player->track().outputRate() * std::max(0.0, seconds))));
}

std::unique_ptr<kivAudioFormatReader> ZonePlayerController::reader(int index)
{
    auto r = m_readers(m_tracks[index]);
    if (!r)
        qCWarning(lcZonePlayer) << "Zone player: cannot open" << m_tracks[index] << "- it plays as silence";
    return r;
}

void ZonePlayerController::play(const QStringList& tracks)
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

void ZonePlayerController::stop()
{
    m_player->deactivate();
    m_index = -1;
    m_finished = true;
}

void ZonePlayerController::onLoadTrackToFade(const ZonePlayerEvents::LoadTrackToFade&)
{
    if (m_index < 0 || m_index + 1 >= m_tracks.size())
        return;
    m_fadePending = true;
    m_player->loadIdle(reader(m_index + 1));
}

// Runs after the player installed the track: the crossfade may start.
void ZonePlayerController::onIdleTrackLoaded(const ZonePlayerEvents::LoadIdleTrack&)
{
    if (!m_fadePending)
        return;
    m_fadePending = false;
    ++m_index;
    m_player->triggerCrossfade();
}

void ZonePlayerController::onTrackEnded(const ZonePlayerEvents::TrackEnded&)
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
