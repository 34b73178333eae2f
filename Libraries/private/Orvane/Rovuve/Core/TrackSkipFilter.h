// The filter the play/cue control puts on a deck's "NextTrack" and
// "PreviousTrack" triggers: a skip is refused while auto-play holds an entry
// for the deck, and once auto-play is gone.
//
// AutoPlayEntries is the part of the auto-play control the filter reads: the
// list entry each deck is playing from, guarded by the control's mutex.
// Threads: the filter runs on the writer's thread; entries are set on the
// auto-play control's thread. Ownership: both kiv::refcounted.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <QString>

#include <map>
#include <mutex>

class AutoPlayControl : public kiv::refcounted
{
public:
    void setEntry(int deckIndex, const QString& entry);
    void clearEntry(int deckIndex);
    bool hasEntry(int deckIndex) const;

private:
    mutable std::mutex m_mutex;
    std::map<int, QString> m_entries;
};

class TrackSkipFilter : public Property::Filter, public kiv::refcounted
{
public:
    TrackSkipFilter(AutoPlayControl* autoPlay, int deckIndex);
    ~TrackSkipFilter() override;

    bool checkStateOperation(StateChannel::MessageType type, const State& state) override;
    void detach() override;
    void setProperty(Property* property) override { m_property = property; }

private:
    kiv::WeakLink m_autoPlay;
    int m_deckIndex;
    Property* m_property = nullptr;
};
