// The eight saved loops (loop regions) of a track deck: the pads of the
// deck's loop-regions view. It mirrors the loaded track's loop data into
// per-slot properties, stores the deck's current loop into an empty slot,
// recalls a saved loop, deletes, renames, recolours and moves saved loops.
// The loop itself is always made by the deck's loop control, reached through
// LoopControlLink; without one the control sends the loop events to the
// deck's queue itself (QueueLoopLink).
//
// Saved loops are stored in frames of the bound track; the loop control
// works in beats of that track's grid. Stores and recalls act on the bound
// track only, so none reaches the next track while a load is in flight.
//
// Threads: main thread (the property handler, the loop data's signals).
// Owner: the track deck control (through its performance controls).
#pragma once

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/ITrackData.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/Transport/PerformanceDeckHooks.h"
#include "Rovuve/Transport/PlayCueDeck.h"

#include "kivUtils/Refcounted.h"

#include <QObject>

#include <array>
#include <vector>
#include <string>

// What saved loops need of the deck's loop control. Positions in beats.
class LoopControlLink : public virtual kiv::Irefcounted
{
public:
    ~LoopControlLink() override = default;

    // The deck's current loop.
    virtual kivDj::LoopRegion currentLoop() = 0;
    // False, with nothing sent, for a non-finite bound.
    virtual bool createLoop(bool activate, double start, double end) = 0;
    virtual void resetLoop() = 0;
    virtual void deleteLoop() = 0;
    virtual void disableLoop() = 0;
    // The play head in beats and its direction.
    virtual double playPosition() { return 0.0; }
    virtual bool reverse() { return false; }
    // A new loop from the play head (the old one goes), and the pending
    // loop closed at the play head; what a saved loop being recorded asks.
    virtual void startNewLoop() {}
    virtual void setLoopOutAtPosition() {}
};

// The loop events of a loop control sent straight to the deck's queue; it
// remembers the loop it made as the current one.
class QueueLoopLink final : public LoopControlLink, public kiv::refcounted
{
public:
    explicit QueueLoopLink(kiv::refptr<PlayCueDeck> deck) : m_deck(std::move(deck)) {}

    kivDj::LoopRegion currentLoop() override { return m_loop; }
    bool createLoop(bool activate, double start, double end) override;
    void resetLoop() override;
    void deleteLoop() override;
    void disableLoop() override;
    double playPosition() override;
    void startNewLoop() override;
    void setLoopOutAtPosition() override;

    // The deck's stack, whose position is the play head's (none: 0).
    void setStack(PositionModifierStack* stack) { m_stack = stack; }

private:
    kiv::refptr<PlayCueDeck> m_deck;
    PositionModifierStack* m_stack = nullptr;
    kivDj::LoopRegion m_loop;
};

class LoopRegionsControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int kSlotCount = 8;
    static constexpr const char* kIconIn = "loopregionin";
    static constexpr const char* kIconComplete = "loopregioncomplete";
    static constexpr const char* kIconOut = "loopregionout";
    static constexpr const char* kIconDisabled = "loopregiondisabled";
    static constexpr const char* kTransparent = "#00000000";
    // Read-ahead requests of the deck's reader at slot i's loop in and out.
    static constexpr int kPrebufferInPurpose = 13;
    static constexpr int kPrebufferOutPurpose = 21;

    // The node has an empty name: its properties live at the parent's path.
    LoopRegionsControl(StateNode* parent, kiv::refptr<StateMap> map, int deckIndex, kiv::refptr<PlayCueDeck> deck,
                       PerformanceDeckHooks hooks = {});
    ~LoopRegionsControl() override;

    // The deck's loop control (held weakly); the queue link without one.
    // Its "LoopInState", "DeleteLoopIn" and "ActiveLoopColor" are looked up
    // at the node's path here.
    void setLoopControl(const kiv::refptr<LoopControlLink>& loopControl);
    kiv::refptr<LoopControlLink> loopControl();

    void setTrackData(kiv::refptr<ITrackData> trackData);
    // What the deck's loop control asks of its saved loops: the valid ones
    // in beats of the bound track's grid; the deck's current loop changed
    // (the slot holding it is selected and marked as the loop is, otherwise
    // none is and the empty pads offer to save a playing loop); whether the
    // pads can be pressed.
    std::vector<kivDj::LoopRegion> savedLoops();
    void takeRegion(const kivDj::LoopRegion& region);
    void setActivateEditable(bool editable);

    void detachTrackData();
    kiv::refptr<ITrackData> trackData() const { return m_trackData; }

    // Stores a loop (beats) into an empty slot of the bound track. False when
    // nothing was stored.
    bool storeLoop(int index, double inBeats, double outBeats);
    // Makes saved loop index the deck's active loop. Indexes outside 0 to 7
    // are refused with a log line.
    void recallSavedLoop(int index);
    void select(int index);
    void setActive(bool active);
    int selectedIndex();
    // Whether the selected slot's loop is the deck's active loop.
    bool isCurrentRegionActive();
    bool isFilled(int index);
    // The pad of the slot being recorded shows whether pressing it would set
    // the loop in or close the loop, from where the play head stands.
    void updateCreationIcon();

    // Recording a new saved loop: an empty pad pressed starts a loop at the
    // play head; the pad follows the pending loop in ("LoopInState") until
    // the loop is closed, and the closed loop is stored into that slot.
    int recordingIndex();
    void startRecording(int index);
    void endRecording();
    // The loop being recorded was closed: stored into its slot when it
    // plays, and the recording ends.
    void finishRecording(const kivDj::LoopRegion& region);
    // Every empty pad (except one being recorded) shows icon; filled pads
    // show none.
    void setStatusIcon(const QString& icon);
    void setRecordingIcon(const QString& icon);
    // Near the track's edge the empty pads cannot start a loop.
    void setEdgeAvailability(bool available);

    // Property::Observer
    void stateChanged(Property* property) override;

public slots:
    void onLoopDataChanged();
    void onLoopDataNameChanged();
    void onLoopDataColorChanged();

private:
    struct Slot
    {
        kiv::refptr<Property> activate;
        kiv::refptr<Property> remove;
        kiv::refptr<Property> filled;
        kiv::refptr<Property> inPosition;
        kiv::refptr<Property> outPosition;
        kiv::refptr<Property> setInPosition;
        kiv::refptr<Property> setOutPosition;
        kiv::refptr<Property> name;
        kiv::refptr<Property> color;
        kiv::refptr<Property> icon;
        kiv::refptr<Property> backgroundActive;
        kiv::refptr<Property> statePath;
        kiv::refptr<RedirectProperty> state;
    };

    LoopData* loopData() const;
    bool trackReady() const;
    bool isTrackDeck();
    void activated(int index);
    void removeSlot(int index);
    void move();
    void setPaletteColor(int index);
    // A saved slot holding the loop's bounds (beats), or -1.
    int findSlot(double inBeats, double outBeats);
    void pointStateAt(int index, const std::string& path);
    void abandonRecording();
    kiv::refptr<Property> loopControlProperty(const char* name);

    kiv::refptr<PlayCueDeck> m_deck;
    PerformanceDeckHooks m_hooks;
    int m_deckIndex = 0;
    std::array<Slot, kSlotCount> m_slots;
    kiv::refptr<Property> m_cancel;
    kiv::refptr<Property> m_selectedIndex;
    kiv::refptr<Property> m_currentIsActive;
    kiv::refptr<Property> m_creationIndex;
    kiv::refptr<Property> m_moveSource;
    kiv::refptr<Property> m_moveDestination;
    kiv::refptr<Property> m_move;
    kiv::refptr<Property> m_loopInState;
    kiv::refptr<Property> m_deleteLoopIn;
    kiv::refptr<Property> m_activeLoopColor;
    kiv::refptr<ITrackData> m_trackData;
    kiv::WeakLink m_loopControl;
    kiv::refptr<QueueLoopLink> m_queueLink;
    bool m_constructed = false;
    bool m_moving = false;
    bool m_refreshing = false;
};
