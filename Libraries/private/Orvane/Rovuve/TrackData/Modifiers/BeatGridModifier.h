// Slot 1: the deck's beat grid. It keeps the play position and the track's
// tempo consistent with the grid:
// - while a grid of several tempo segments is in force it notices, frame by
//   frame, when the position leaves its segment and announces the new
//   segment's tempo once (BeatGridEvents::OriginalTempoChanged);
// - a replaced grid (BeatGridEvents::BeatGridUpdated, on this deck or on a
//   deck it listens to) is installed on the stack, and the beat position
//   moves so that the audible sample stays where it was;
// - it stamps the requests to insert or delete an anchor at the play
//   position, and switches the beat quantiser on for analysed tracks.
//
// Threads: process, reset and the handlers on the deck's audio thread (the
// listening hooks run on the idle thread while pairing decks). The grid in
// force before a replacement leaves in the event, so it is never released
// here. Never allocates, frees or locks.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/OtherStackListener.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierBase.h"

#include "kivUtils/Refcounted.h"

class BeatGridModifier : public PositionModifierBase, public OtherStackListener
{
public:
    BeatGridModifier(PositionModifierStack* stack, int numberOfDecks);
    ~BeatGridModifier() override;

    void process(double& position) override;
    void reset() override;

    void startListening(EventManager& other) override;
    void stopListening(EventManager& other) override;

    int numberOfDecks() const { return int(listenedDecks.size()); }
    // The bounds of the segment the position was last found in.
    double segmentFirstBeat() const { return m_segmentFirstBeat; }
    double segmentEndBeat() const { return m_segmentEndBeat; }
    bool checksSegments() const { return m_segmentCheck == &BeatGridModifier::outsideSegment; }

private:
    using SegmentCheck = bool (BeatGridModifier::*)(double) const;

    bool outsideSegment(double position) const
    {
        return position < m_segmentFirstBeat || position > m_segmentEndBeat;
    }
    bool neverOutside(double) const { return false; }
    void updateSegment(double position);
    void takeSegmentsOf(const BeatGrid& grid, double position);

    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onInsertAnchorAtPlayPosition(const BeatGridEvents::InsertAnchorAtPlayPosition& event);
    void onDeleteAnchorAtPlayPosition(const BeatGridEvents::DeleteAnchorAtPlayPosition& event);
    void onAnalyzed(const BeatGridEvents::Analyzed&);

    SegmentCheck m_segmentCheck = &BeatGridModifier::neverOutside;
    double m_segmentFirstBeat;
    double m_segmentEndBeat;
    kiv::refptr<BeatGrid> m_beatGrid;
};
