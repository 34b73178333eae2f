// The root node of one deck, "/Rovuve/Deck%1": builds the deck's speed
// slider, track deck and scratch nodes, owns the deck-level properties (type,
// load and unload requests, a Play switch for every deck type, remote start
// and stop, colours, download state, beat counter) and routes play, load and
// unload requests to the active player. The sync controls see the deck
// through SyncDeck.
//
// Threads: built and torn down on the main thread; the change handler runs
// on the thread that changed a property (QML, scripts and the idle pass: the
// main thread). setDeckType from another thread is posted to the engine timer.
// Owner: the engine's deck list (kiv::refptr); the deck owns its sub-controls.
#pragma once

#include "Rovuve/Controls/TimeDisplayControl.h"
#include "Rovuve/Core/DeckScratchControls.h"
#include "Rovuve/Core/SmallEngineControls.h"
#include "Rovuve/Loading/Deck.h"
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/SyncDeck.h"
#include "Rovuve/Transport/PlayCueSyncLink.h"

#include <QColor>
#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class DeckTimeDisplaySource;
class MixerControl;
class OrvaneTimer;
class PlayCueSyncLink;
class RedirectProperty;
class SyncControl;

// The deck's beat information for the beat-info sender: eight words.
using DeckBeatInfo = std::array<uint32_t, 8>;

class DeckControl : public QObject, public RefcountedStateNode, public SyncDeck
{
    Q_OBJECT

public:
    DeckControl(MixerControl* mixerControl, StateNode* engineNode, int index, kiv::refptr<StateMap> map,
                OrvaneTimer* timer);
    ~DeckControl() override;

    void stateChanged(Property* property) override;
    void translatorChanged(Property* property, kiv::refptr<Translator> translator) override;

    int index() const { return m_index; }
    kiv::refptr<TrackDeckControl> trackDeckControl() const { return m_trackDeckControl; }
    kiv::refptr<DeckScratchControl> scratchControl() const { return m_scratchControl; }
    kiv::refptr<DeckSubMixControl> subMixControl() const { return m_subMixControl; }
    kiv::refptr<Deck> currentDeck() const { return m_currentDeck; }
    void attachSyncControl(SyncControl* syncControl);
    // Any thread: a call off the main thread is posted to the engine timer.
    void setDeckType(int type);
    DeckBeatInfo beatInfo();
    // Idle pass: the play position of the track deck into
    // "Track/TrackPosition" (milliseconds into the track).
    void publishPlayPosition();
    // Idle pass: the time display ("Track/ElapsedTime", "Track/RemainingTime",
    // "Track/SongPosition", the bar counts) follows the play position.
    void updateTimeDisplay();
    kiv::refptr<TimeDisplayControl> timeDisplay() const { return m_timeDisplay; }
    OrvaneTimer* engineTimer() const { return m_engineTimer; }
    kiv::refptr<Property> deckProperty(const char* name) const;

    // SyncDeck
    int deckType() override { return m_deckType; }
    bool isPlaying() override;
    bool isTrackLoaded() override;
    bool isTrackSyncable() override;
    bool isReadyForSync() override;
    float audibleSeconds() override;
    double currentBeatPosition() override;
    // Idle pass: the audible time starts with play and ends with a stop.
    void updateAudibleTime();
    kiv::refptr<TrackDeck> trackDeck() override;
    kiv::refptr<SpeedSliderControl> speedSlider() override { return m_speedSlider; }
    kiv::refptr<DeckSyncControl> deckSyncControl() override;
    void applyTempo(double bpm) override;
    void setGridEditingAvailable(bool available) override { m_gridEditingAvailable = available; }
    int keyCode(int& mode, double& ratio) override;
    bool gridEditingAvailable() const { return m_gridEditingAvailable; }

    // The deck type a loaded file asks for, by its suffix.
    static int typeForPath(const QString& path);

private:
    std::string deckPath(const char* rest) const;
    kiv::refptr<Property> fetch(const std::string& path) const;
    void applyDeckType(int type);
    void onLoadRequest();
    void onPlayChanged();
    void applyPlayRequest(int type, bool play);
    void followPlayStatePath();
    void updateJogColor();
    void updatePreviewDeck();

    int m_index;
    bool m_playEcho = false;
    bool m_mirrorEcho = false;
    bool m_gridEditingAvailable = true;
    kiv::refptr<TrackDeckControl> m_trackDeckControl;
    MixerControl* m_mixerControl;
    kiv::WeakLink m_syncControl;
    kiv::refptr<SpeedSliderControl> m_speedSlider;
    kiv::refptr<DeckScratchControl> m_scratchControl;
    kiv::refptr<DeckSubMixControl> m_subMixControl;

    kiv::refptr<Property> m_sync, m_unSync, m_syncMode, m_deckIsMaster, m_setDeckToSyncMaster;
    kiv::refptr<Property> m_supportedFileTypes, m_deckFaderVolume, m_externalMixerVolume, m_color, m_jogColor;
    kiv::refptr<Property> m_currentColor, m_onAirMode, m_type, m_dspType;
    kiv::refptr<Property> m_loadToDeck, m_unload, m_trackUnload, m_drumClear, m_clipClear, m_trackName;
    kiv::refptr<Property> m_albumArt, m_trackPlayPause, m_trackPlayState, m_clipPlay, m_drumPlay;
    kiv::refptr<Property> m_autoPflDeckIndex, m_play, m_playState, m_remoteStart, m_remoteStop;
    kiv::refptr<Property> m_remoteStartStop, m_rejectedContentFlash, m_playStatePath;
    kiv::refptr<Property> m_drumLoadAll, m_clipLoadAll, m_beatNumber, m_onBeatWithOtherDecks;
    kiv::refptr<Property> m_channelVolume, m_channelPostCrossfade, m_pfl, m_mixerUuid;
    kiv::refptr<Property> m_playStateSource, m_trackPosition;
    kiv::refptr<SimpleFilter> m_typeFilter;
    int m_deckType = TrackDeckType;
    kiv::refptr<Deck> m_currentDeck;
    OrvaneTimer* m_engineTimer;
    kiv::refptr<SimpleFilter> m_remoteFilter;
    kiv::refptr<PlayCueSyncLink> m_playCueSyncLink;
    std::shared_ptr<DeckTimeDisplaySource> m_timeSource;
    kiv::refptr<TimeDisplayControl> m_timeDisplay;
    bool m_timeDisplayShowsTrack = false;
    double m_audibleSince = -1.0; // monotonic seconds, -1 while silent
};
