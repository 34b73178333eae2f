// The hot cues of a track deck as the pads show them: per cue whether it is
// set, its position in frames and its icon, kept up to date with the loaded
// track's cue data. Time-stretched audio is prepared at every set cue so that
// triggering one starts without delay.
//
// Threads: main thread (the cue data's signals and the deck control's
// load-finished step). The pre-buffer requests go straight to the deck's
// handlers on this thread.
// Owner: the track deck control.
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/Transport/PlayCueDeck.h"

#include <QObject>

#include <array>
#include <cstdint>

class QuickCueControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int kCueCount = 8;
    // Pre-buffer purposes 4 .. 11 are hot cues 1 .. 8.
    static constexpr int kFirstCuePrebufferPurpose = 4;
    static constexpr const char* kEmptyIcon = "quickcue";

    // The node has an empty name: its properties live at the parent's path.
    QuickCueControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<PlayCueDeck> deck);
    ~QuickCueControl() override;

    // The deck finished loading a track (or holds none: null).
    void setTrackData(kiv::refptr<ITrackData> trackData);

    bool boundToTrack() const { return m_bound; }
    bool reacting() const { return m_reacting; }
    int64_t trackLength() const { return m_trackLength; }

public slots:
    void onCueDataChanged();

private:
    struct Cue
    {
        kiv::refptr<Property> trigger;
        kiv::refptr<Property> remove;
        kiv::refptr<Property> exists;
        kiv::refptr<Property> position;
        kiv::refptr<Property> icon;
    };

    kiv::refptr<PlayCueDeck> m_deck;
    std::array<Cue, kCueCount> m_cues;
    kiv::refptr<ITrackData> m_trackData;
    int64_t m_trackLength = 0;
    bool m_reacting = true;
    bool m_bound = false;
};
