// The deck's slicer, "/Rovuve/Deck%1/Track/Slicer": eight pads that play the
// eight slices of the window the deck's slicer modifier cuts around the play
// head, the switches "Active", "Fixed", "Halve" and "Double", and the mirror
// of what the modifier reports (the window, for the waveform's static view,
// and the slice that plays, for the pad lights). While the slicer runs, slip
// mode, reverse and censor are off and locked.
//
// The pads are held like the loop-roll pads: the last pad held plays, a
// release falls back to the pad held before, the last release stops slicing.
// While the slicer is off or no track is loaded, a filter rejects every pad
// write, so the pad keeps its value and nothing is pushed.
//
// Threads: property writes on the writer's thread (the idle thread as a
// rule). The window, the playing slice and the jumps come back in the deck's
// deferred pass on the idle thread; ForceToFixed comes from the audio thread
// and only sets a flag, which applyForcedFixed takes on the main thread.
// Owner: the track deck control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/Transport/LoopControlSupport.h"
#include "Rovuve/Transport/LoopDeck.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class SlicerControl;

class Slice : public RefcountedStateNode
{
public:
    Slice(SlicerControl* control, kiv::refptr<StateMap> map, int padIndex);
    ~Slice() override;

    void stateChanged(Property* property) override;

    kiv::refptr<Property> pad() const { return m_pad; }
    kiv::refptr<Property> active() const { return m_active; }
    kiv::refptr<Property> color() const { return m_color; }

private:
    kiv::WeakLink m_control;
    int m_index;
    kiv::refptr<Property> m_pad;
    kiv::refptr<Property> m_active;
    kiv::refptr<Property> m_color;
};

class SlicerControl : public RefcountedStateNode
{
public:
    static constexpr int kSliceCount = 8;
    static constexpr const char* kActiveSliceColor = "#FFFFFF";

    // The node "Slicer" under the deck's track node; deckIndex counts from 0.
    SlicerControl(StateNode* trackNode, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<LoopDeck> deck);
    ~SlicerControl() override;

    void stateChanged(Property* property) override;

    // The track deck control: a track was loaded (true) or is being taken
    // out (false, which switches the slicer off).
    void setTrackLoaded(bool loaded);
    // Main thread, from the engine's periodic update: a window the modifier
    // could not move on asked for fixed mode; "Fixed" goes on once.
    void applyForcedFixed();

    void setActive(bool on);
    bool isSlicing() const { return m_slicing.load(std::memory_order_relaxed); }
    bool trackLoaded() const { return m_trackLoaded; }
    bool forcedToFixed() const { return m_forcedToFixed.load(); }
    const kivDj::LoopRegion& slicerLoop() const { return m_slicerLoop; }
    // The pad index (0 .. 7) that plays; -1 when none.
    int currentSlice() const { return m_currentSlice; }

    // A slice pad's press or release (Slice).
    void padChanged(int index, bool pressed);

private:
    void updatePadEditability();
    void onActiveSliceChanged(const SlicerEvents::ActiveSliceChanged& event);
    void onLoopChanged(const SlicerEvents::LoopChanged& event);
    void onJump(const JumpEvents::Jump& event);
    void onJumpByBeats(const JumpEvents::JumpByBeats& event);
    void onForceToFixed(const SlicerEvents::ForceToFixed& event);
    // The modifier's answer to an activation: where the play head leaves no
    // two bars to slice (the track's end) it refuses, and "Active" goes off.
    void onActivateAnswered(const SlicerEvents::Activate& event);

    kiv::refptr<LoopDeck> m_deck;
    std::array<kiv::refptr<Slice>, kSliceCount> m_slices;
    kiv::refptr<Property> m_activeProperty;
    kiv::refptr<Property> m_halve;
    kiv::refptr<Property> m_double;
    kiv::refptr<Property> m_fixed;
    kiv::refptr<Property> m_currentSliceActive;
    kiv::refptr<Property> m_currentSliceLoopIn;
    kiv::refptr<Property> m_currentSliceLoopOut;
    kiv::refptr<Property> m_currentSliceIndex;
    kiv::refptr<Property> m_padsView;
    kiv::refptr<Property> m_editBpm;
    kiv::refptr<Property> m_viewStart;
    kiv::refptr<Property> m_viewLength;
    kiv::refptr<Property> m_viewActive;
    kiv::refptr<Property> m_slipMode;
    kiv::refptr<Property> m_direction;
    kiv::refptr<Property> m_bleep;
    kiv::refptr<SimpleFilter> m_padFilter;
    std::vector<unsigned int> m_held;
    kivDj::LoopRegion m_slicerLoop;
    int m_currentSlice = -1;
    bool m_trackLoaded = false;
    bool m_settingActive = false;
    // The activation the switch stands on; only its answer counts (an
    // identity, never dereferenced: the queue owns the event).
    const void* m_pendingActivation = nullptr;
    std::atomic<bool> m_forcedToFixed{false};
    std::atomic<bool> m_slicing{false};
};
