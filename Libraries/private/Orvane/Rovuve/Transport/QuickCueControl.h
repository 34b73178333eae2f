// The eight hot cues of a track deck: per cue a trigger, a delete action,
// whether it is set, its position in frames, a set-position entry, its name,
// colour and icon, and deck-wide move and reset actions. It mirrors the
// loaded track's cue data into these properties and turns writes of them into
// hot-cue actions: a press of a set cue goes to the play/cue machine, a press
// of an empty one asks the audio side for the (quantised) play position and
// stores the answer as the new cue. Time-stretched audio is prepared at every
// set cue so that triggering one starts without delay.
//
// Every cue edit belongs to the track it was made on: a request answered
// after that track left the deck (a load or unload in flight) is dropped,
// never stored into the next track. A request carries the binding it was
// made under, so nothing is kept per request: one the audio side never
// answered leaves nothing behind that could catch a later answer.
//
// Threads: main thread. A property change that arrives on another thread is
// handled again on the main thread; so is the answer to a cue request, which
// the deck queue's idle pass hands over (on whatever thread that runs) after
// the quick-cue modifier wrote the play position into it on the audio thread.
// Owner: the track deck control.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/Transport/PlayCueDeck.h"

#include "kivUtils/Refcounted.h"

#include <QObject>

#include <array>
#include <cstdint>

class PlayCueControl;

class QuickCueControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int kCueCount = 8;
    // Pre-buffer purposes 4 .. 11 are hot cues 1 .. 8.
    static constexpr int kFirstCuePrebufferPurpose = 4;
    static constexpr const char* kEmptyIcon = "quickcue";
    static constexpr const char* kTransparent = "#00000000";

    // The node has an empty name: its properties live at the parent's path.
    // deckIndex is 0-based.
    QuickCueControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<PlayCueDeck> deck, int deckIndex = 0);
    ~QuickCueControl() override;

    // The deck's play/cue control, which plays a pressed hot cue. Held weakly.
    void setPlayCueControl(const kiv::refptr<PlayCueControl>& playCue);

    // The deck finished loading a track (or holds none: null). Requests still
    // in flight for the former track are dropped when they come back.
    void setTrackData(kiv::refptr<ITrackData> trackData);
    // The deck's track leaves: presses and edits act on nothing until the
    // next track is bound.
    void detachTrackData() { setTrackData(nullptr); }
    void setCueTriggersEditable(bool editable);

    bool boundToTrack() const { return m_bound; }
    // Whether a hot cue that comes into existence takes its pad palette
    // colour (off while the cue data republishes a stored cue).
    bool reacting() const { return m_paletteColour; }
    int64_t trackLength() const { return m_trackLength; }
    int heldCueIndex() const { return m_heldCueIndex; }
    kiv::refptr<ITrackData> trackData() const { return m_trackData; }

    // Property::Observer: the property handler.
    Q_INVOKABLE void stateChanged(Property* property) override;

public slots:
    void onCueDataChanged();
    void onCueDataNameChanged();
    void onCueDataColorChanged();

private:
    struct Cue
    {
        kiv::refptr<Property> trigger;
        kiv::refptr<Property> remove;
        kiv::refptr<Property> exists;
        kiv::refptr<Property> position;
        kiv::refptr<Property> setPosition;
        kiv::refptr<Property> name;
        kiv::refptr<Property> color;
        kiv::refptr<Property> icon;
    };

    bool isTrackDeck();
    CueData* cueData() const;
    kiv::refptr<BeatGrid> grid() const;
    void pressed(int index);
    void released(int index);
    void remove(int index);
    void existenceChanged(int index);
    void move();
    void reset();
    // What the deck's queue handed back for one request, copied off the
    // event before the queue deletes it.
    struct Answer
    {
        int index = 0;
        double position = 0.0;
        uint64_t binding = 0;
        bool answered = false;
    };
    void requestCue(int index);
    void onRequestQuickCue(const CueEvents::RequestQuickCue& event);
    void takeAnswer(const Answer& answer);

    kiv::refptr<PlayCueDeck> m_deck;
    int m_deckIndex = 0;
    std::array<Cue, kCueCount> m_cues;
    kiv::refptr<Property> m_moveSource;
    kiv::refptr<Property> m_moveDestination;
    kiv::refptr<Property> m_move;
    kiv::refptr<Property> m_reset;
    kiv::refptr<ITrackData> m_trackData;
    kiv::WeakLink m_playCue;
    // Counts the tracks bound (and unbound): an answer made under another
    // binding belongs to a track that has left the deck. Main thread only.
    uint64_t m_binding = 0;
    int64_t m_trackLength = 0;
    int m_heldCueIndex = -1;
    bool m_paletteColour = true;
    bool m_bound = false;
};
