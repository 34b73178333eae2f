// "/Rovuve/DeckDouble": copies what one deck plays onto another deck of the
// unit (track, loop, key lock, slip mode, speed, sync and the exact play/cue
// state), so that the target goes on in step with the source. One two-state
// "CopyDeckFrom%1To%2" per ordered pair of decks; a copy is asked for with
// the signal doubleDeck(from, to). Requests that cannot be honoured switch
// on the "RejectedContentFlash" of the deck that blocks them.
//
// A copy finishes in three steps, because the target loads the track on its
// own load thread: at once the track, the settings, the speed and the sync
// go over; when the target has the track, the saved loop slot the source
// plays, its auto-loop size and the play/cue state follow (idle pass); and
// in the next audio block, before any deck renders, the target takes the
// source's loop (or drops its own when the source has none) and play
// position, so both render the same frames from then on.
//
// Threads: main thread (the slot runs there even for a signal from another
// thread); followSources on the audio thread, where nothing allocates,
// locks or throws.
// Owner: the engine (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <vector>

class DeckControl;
class SyncControl;
class TrackDeck;
class TrackDeckControl;

class DeckDoubleControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int kTrackLoadSourceDouble = 4;
    static constexpr double kMinimumSpeed = 0.0025;

    DeckDoubleControl(StateNode* engineNode, kiv::refptr<StateMap> map, std::vector<kiv::refptr<DeckControl>> decks,
                      kiv::refptr<SyncControl> syncControl);
    ~DeckDoubleControl() override;

    void stateChanged(Property*) override {}
    void reject(unsigned deck);
    void copyDeck(unsigned from, unsigned to);
    // Idle pass: hands the play/cue state over once the target has loaded
    // the track, and asks the audio side to line the target up.
    void update();
    // AUDIO THREAD, at the start of a block, before any deck renders.
    void followSources(const std::vector<TrackDeck*>& decks);

    const std::vector<kiv::refptr<Property>>& copyProperties() const { return m_copyProperties; }

signals:
    void doubleDeck(unsigned int from, unsigned int to);

public slots:
    void doubleDeckSlot(unsigned int from, unsigned int to);

private:
    struct PendingCopy
    {
        unsigned from = 0;
        unsigned to = 0;
        QString path;
    };

    void finishCopy(const PendingCopy& copy);
    // The source's saved loop slot and auto-loop size, on the target's
    // controls (main thread).
    void copyLoopChoice(TrackDeckControl& source, TrackDeckControl& target);

    kiv::refptr<SyncControl> m_syncControl;
    std::vector<kiv::refptr<DeckControl>> m_decks;
    std::vector<kiv::refptr<Property>> m_copyProperties;
    std::vector<kiv::refptr<Property>> m_rejectFlashProperties;
    std::vector<PendingCopy> m_pending;
    // The loop a target took on the audio side, for its controls, which
    // hear only of loops that pass through its queue.
    struct LinedUpLoop
    {
        double start = 0.0;
        double end = 0.0;
        bool complete = false;
        bool active = false;
    };
    void showLinedUpLoops();

    // Per target deck: the source deck it lines up with in the next block,
    // or -1.
    std::unique_ptr<std::atomic<int>[]> m_followSource;
    // Per target deck: written by the audio thread when it lined the target
    // up, then m_linedUp raised; read on the main thread once it sees
    // m_linedUp, before any new line-up of that target can be asked for.
    std::unique_ptr<LinedUpLoop[]> m_linedUpLoop;
    std::unique_ptr<std::atomic<bool>[]> m_linedUp;
};
