// Drives the zone-out player through a list of tracks: the first starts
// with a fade-in; shortly before each long track ends the next one is
// preloaded and crossfaded in; a track too short for a crossfade plays to its
// end and the next one follows at once; after the last the player stops.
//
// Threads: main thread; its handlers are the player's deferred ones, run by
// the player's idle pass.
// Ownership: held by the engine, which puts the player on the zone output;
// holds the player. (The GUI's zone-out controller is a separate object that
// drives this list.)
#pragma once

#include "Rovuve/Core/SimplePlayer.h"

#include <QString>
#include <QStringList>

#include <functional>

class ZonePlayerList
{
public:
    using ReaderFactory = std::function<std::unique_ptr<kivAudioFormatReader>(const QString& path)>;

    ZonePlayerList(kiv::refptr<ZonePlayer> player, ReaderFactory readers);
    ~ZonePlayerList();

    void setCrossfadeSeconds(double seconds);
    // Starts the list from its first track.
    void play(const QStringList& tracks);
    void stop();
    // The list entry playing (during a crossfade, the incoming one); -1 when
    // stopped.
    int currentIndex() const { return m_index; }
    bool finished() const { return m_finished; }

private:
    void onLoadTrackToFade(const ZonePlayerEvents::LoadTrackToFade& event);
    void onIdleTrackLoaded(const ZonePlayerEvents::LoadIdleTrack& event);
    void onTrackEnded(const ZonePlayerEvents::TrackEnded& event);
    std::unique_ptr<kivAudioFormatReader> reader(int index);

    kiv::refptr<ZonePlayer> m_player;
    ReaderFactory m_readers;
    QStringList m_tracks;
    int m_index = -1;
    bool m_fadePending = false;
    bool m_finished = false;
};
