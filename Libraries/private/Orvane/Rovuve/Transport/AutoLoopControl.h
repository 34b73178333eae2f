// The deck's auto loops under "/Rovuve/Deck%1/Track": twelve beat lengths
// from 1/32 to 64 beats, each an action ("SetAutoLoop1..12") with a lamp
// ("SetAutoLoopState1..12"), a length selector ("AutoLoopIndex") with one
// loop button ("AutoLoopEnable") and a halve/double control
// ("LoopHalveDouble"). Presses become LoopEvents for the deck's loop
// modifier; whenever the loop control reports a changed loop, the lamps and
// the selector follow the loop's length. Beat jump reads the selected
// length.
//
// Threads: the idle (main) thread, like the loop control that owns it.
// Owner: the deck's LoopControl (kiv::refptr); it links back weakly.
#pragma once

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/Transport/LoopControlSupport.h"
#include "Rovuve/Transport/LoopDeck.h"

#include <QStringList>

#include <array>
#include <cstdint>

class LoopControl;

class AutoLoopControl : public RefcountedStateNode
{
public:
    static constexpr int kSizeCount = 12;
    static constexpr int kDefaultIndex = 7; // "4" beats
    static constexpr double kDefaultTolerance = 0.001;
    static constexpr int kHalvePrebufferPurpose = 1;

    // The node has an empty name: its properties lie at the track node's
    // path. deckIndex counts from 0.
    AutoLoopControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<LoopDeck> deck,
                    LoopControl* loopControl);
    ~AutoLoopControl() override;

    void stateChanged(Property* property) override;

    // The loop control's loop changed.
    void updateFromLoop(const kivDj::LoopRegion& region);
    // The loop control and the track deck control: whether auto loops can
    // be made now.
    void setEditable(bool editable);
    // The track deck control: the loaded track's beat grid is analysed.
    void setTrackAnalysed(bool analysed);
    bool trackAnalysed() const { return m_trackAnalysed; }
    // One lamp; refused (logged) for an index outside 0 .. 11.
    bool setAutoLoopState(int index, bool on);
    bool autoLoopState(int index) const;
    // Makes (or resizes the running loop to) the auto loop of size index;
    // refused (logged) for an index outside 0 .. 11.
    bool triggerAutoLoop(int index);
    void resetAutoLoopStates();
    // 2^(selected index) / 32 beats.
    double currentLoopSize();
    int selectedIndex();
    double tolerance() const { return m_tolerance; }
    static double sizeOf(int index);

private:
    void applyDefaultLoopSize();
    void halveOrDouble(int delta);
    void updateEnableState();
    int matchingIndex(double length) const;

    kiv::refptr<LoopDeck> m_deck;
    kiv::WeakLink m_loopControl;
    LoopControlSupport::TrackDeckChannel m_channel;
    std::array<kiv::refptr<Property>, kSizeCount> m_actions;
    std::array<kiv::refptr<Property>, kSizeCount> m_lamps;
    std::array<kiv::refptr<Property>, kSizeCount> m_loopFactors;
    std::array<bool, kSizeCount> m_lampCopies{};
    std::array<double, kSizeCount> m_sizes{};
    QStringList m_labels;
    double m_tolerance = kDefaultTolerance;
    bool m_quickLoop = false;
    bool m_trackAnalysed = false;
    kiv::refptr<Property> m_index;
    kiv::refptr<Property> m_enable;
    kiv::refptr<Property> m_enableState;
    kiv::refptr<Property> m_halveDouble;
    kiv::refptr<Property> m_resetStates;
    kiv::refptr<Property> m_defaultLoopSize;
    kiv::refptr<Property> m_unload;
    kiv::refptr<Property> m_quickLoopSize;
};
