// A scripted deck and a state map with the properties that the deck, mixer,
// master and preference controls would create, so the sync controls can be
// driven through the state map and observed through properties and events.
#pragma once

#include "Rovuve/Sync/DeckSyncControl.h"
#include "Rovuve/Sync/GlobalSyncControl.h"
#include "Rovuve/Sync/NetworkSyncControlBase.h"
#include "Rovuve/Sync/SpeedSliderControl.h"
#include "Rovuve/Sync/SyncControl.h"
#include "Rovuve/Sync/SyncDeck.h"
#include "Rovuve/Sync/SyncProperties.h"

#include "Rovuve/Audio/Sync.h"
#include "Rovuve/Loading/TrackDeck.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QStringList>

#include <string>
#include <vector>

namespace synctest {

inline State continuous(float normalizedValue, float minimum, float maximum, const char* format = "%.2f")
{
    uint8_t* payload = nullptr;
    return State::makeContinuousValue(format, 0, &payload, normalizedValue, normalizedValue, minimum, maximum, 0.0f);
}

inline void put(StateMap& map, const std::string& path, const State& state)
{
    map.getProperty(path)->set(state, true);
}

inline void setConfiguration(StateMap& map, const std::string& key, const std::string& value)
{
    put(map, "/Configuration/" + key, State::makeStringLiteral(value.c_str()));
}

// The events the sync controls push, in the order the deck received them.
class EventRecorder
{
public:
    explicit EventRecorder(EventManager& events)
    {
        events.addHandler(this, &EventRecorder::onGlobalTempoLock);
        events.addHandler(this, &EventRecorder::onCanHaveSlaves);
        events.addHandler(this, &EventRecorder::onAnyOther);
        events.addHandler(this, &EventRecorder::onAccepted);
        events.addHandler(this, &EventRecorder::onDiscarded);
        events.addHandler(this, &EventRecorder::onModeOnActivation);
    }
    std::vector<std::string> names;

private:
    void onGlobalTempoLock(const SyncEvents::GlobalTempoLock& e)
    {
        names.push_back(std::string("GlobalTempoLock ") + (e.value ? "on" : "off"));
    }
    void onCanHaveSlaves(const SyncEvents::CanHaveSlaves& e)
    {
        names.push_back(std::string("CanHaveSlaves ") + (e.value ? "on" : "off"));
    }
    void onAnyOther(const SyncEvents::AnyOtherSyncedDeckPlaying& e)
    {
        names.push_back(std::string("AnyOtherSyncedDeckPlaying ") + (e.value ? "on" : "off"));
    }
    void onAccepted(const SyncEvents::TempoSyncAccepted&) { names.push_back("TempoSyncAccepted"); }
    void onDiscarded(const SyncEvents::TempoSyncDiscarded&) { names.push_back("TempoSyncDiscarded"); }
    void onModeOnActivation(const SyncEvents::SyncModeOnActivationChanged& e)
    {
        names.push_back("SyncModeOnActivationChanged " + std::to_string(int(e.value)));
    }
};

class FakeDeck : public kiv::refcounted, public SyncDeck
{
public:
    FakeDeck(StateNode* rovuve, kiv::refptr<StateMap> map, int index)
        : index(index)
        , node(kiv::makeRef<RefcountedStateNode>(rovuve, "Deck" + std::to_string(index + 1), map))
        , trackNode(kiv::makeRef<TrackDeck>())
        , recorder(trackNode->events())
    {
        slider = kiv::makeRef<SpeedSliderControl>(node.get(), map, index, this);
    }
    ~FakeDeck() override { slider.reset(); }

    int deckType() override { return type; }
    bool isPlaying() override { return playing; }
    bool isTrackLoaded() override { return loaded; }
    bool isTrackSyncable() override { return syncable; }
    float audibleSeconds() override { return seconds; }
    double currentBeatPosition() override { return beat; }
    kiv::refptr<TrackDeck> trackDeck() override { return trackNode; }
    kiv::refptr<SpeedSliderControl> speedSlider() override { return slider; }
    kiv::refptr<DeckSyncControl> deckSyncControl() override
    {
        const kiv::refptr<SyncControl> sync = lockSyncControl(syncControl);
        return sync ? sync->deckSyncControl(index) : nullptr;
    }
    void applyTempo(double bpm) override { appliedTempos.push_back(bpm); }
    void setGridEditingAvailable(bool available) override { gridEditing = available; }
    int keyCode(int& mode, double& ratio) override
    {
        mode = keyMode;
        ratio = keyRatio;
        return key;
    }

    // Delivers the queued events to the recorder.
    std::vector<std::string> takeEvents()
    {
        trackNode->events().tryProcessEvents();
        trackNode->events().processEvents();
        std::vector<std::string> result;
        result.swap(recorder.names);
        return result;
    }

    int index;
    int type = TrackDeckType;
    bool playing = false;
    bool loaded = true;
    bool syncable = true;
    float seconds = 0.0f;
    double beat = 0.0;
    bool gridEditing = true;
    int key = 0;
    int keyMode = 1;
    double keyRatio = 1.0;
    std::vector<double> appliedTempos;
    kiv::WeakLink syncControl;
    kiv::refptr<RefcountedStateNode> node;
    kiv::refptr<TrackDeck> trackNode;
    EventRecorder recorder;
    kiv::refptr<SpeedSliderControl> slider;
};

// A unit with n decks, its state map and the properties other controls own.
struct Unit
{
    explicit Unit(int n, const std::vector<std::pair<std::string, std::string>>& configuration = {})
        : map(kiv::testing::makeTestStateMap())
    {
        setConfiguration(*map, "NumberOfDecks", std::to_string(n));
        for (const auto& [key, value] : configuration)
            setConfiguration(*map, key, value);
        put(*map, "/Client/Preferences/Profile/Application/SyncMode",
            State::fromQStringListWithIndex({"Bar", "Beat", "Tempo"}, 1, 1, 0));
        put(*map, "/Client/Preferences/Profile/Application/DefaultSpeedRange",
            State::fromQStringListWithIndex({"4", "8", "10", "20", "50", "100"}, 1, 1, 0));
        put(*map, "/Client/Preferences/ShowSyncMasterStatus", State::fromQStringListWithIndex({"Off", "On"}, 1, 1, 0));
        put(*map, "/Client/Preferences/TempoMaxLimit", State::makeInteger(200, 0, 999));
        put(*map, "/Rovuve/Master/MasterTempoLock", State::makeTwoState("Off", "On", 0));
        put(*map, "/Rovuve/Master/MasterTempo", continuous(0.12f, 0.0f, 1000.0f));
        put(*map, "/Rovuve/Master/MasterTempoProxy", continuous(0.12f, 0.0f, 1000.0f));
        put(*map, "/Rovuve/Master/MasterPhase", State::fromQStringListWithIndex({"Off", "1", "2", "3", "4"}, 0, 0, 0));
        put(*map, "/Rovuve/Sync/GlobalSync/TempoDriver/DriverIndex", State::makeInteger(-1, -1, 3));
        put(*map, "/Rovuve/Sync/GlobalSync/TempoDriver/FlexiSync", State::makeTwoState("Off", "On", 0));
        for (int i = 0; i < n; ++i) {
            const std::string deck = SyncProperties::deckPath(i);
            put(*map, deck + "Sync", State::makeAction("Off", "On"));
            put(*map, deck + "SyncMode", State::fromQStringListWithIndex({"Off", "TempoSync", "BeatOrBarSync"}, 0, 0, 0));
            put(*map, deck + "SyncLEDState", State::makeTwoState("Off", "On", 0));
            put(*map, deck + "DeckIsMaster", State::makeTwoState("Off", "On", 0));
            put(*map, deck + "SetDeckToSyncMaster", State::makeAction("No Action", "Trigger Action"));
            put(*map, deck + "UnSync", State::makeAction("No Action", "Trigger Action"));
            put(*map, deck + "Track/SlipMode", State::makeTwoState("Off", "On", 0));
            put(*map, deck + "Track/ExternalScratchWheelTouch", State::makeTwoState("Off", "On", 0));
            put(*map, deck + "Track/MotorizedPlatterScratch", State::makeTwoState("Off", "On", 0));
            put(*map, "/Rovuve/Mixer/Channel" + std::to_string(i + 1) + "/DSPType",
                State::fromQStringListWithIndex({"Track", "SuperLooper", "BPC"}, 0, 0, 0));
        }
        rovuve = kiv::makeRef<RefcountedStateNode>(nullptr, "Rovuve", map);
        std::vector<kiv::refptr<SyncDeck>> list;
        for (int i = 0; i < n; ++i) {
            decks.push_back(kiv::makeRef<FakeDeck>(rovuve.get(), map, i));
            list.push_back(decks.back());
        }
        updater = kiv::makeRef<kiv::SyncUpdater>();
        sync = kiv::makeRef<SyncControl>(rovuve.get(), map, list);
        for (const auto& d : decks)
            d->syncControl = kiv::WeakLink(sync);
    }

    void start()
    {
        sync->initialize(updater);
        sync->createNetworkSyncControl();
        for (const auto& d : decks)
            d->takeEvents();
    }

    ~Unit()
    {
        sync.reset();
        decks.clear();
    }

    kiv::refptr<Property> property(const std::string& path) { return map->getProperty(path); }
    Property* deckProperty(int deck, const std::string& name)
    {
        return map->getProperty(SyncProperties::deckPath(deck) + name).get();
    }
    // A button press: the trigger goes on (from off, as the deck's buttons do).
    void press(int deck, const std::string& name)
    {
        SyncProperties::setTwoState(deckProperty(deck, name), false);
        SyncProperties::setTwoState(deckProperty(deck, name), true);
    }
    int syncMode(int deck) { return SyncProperties::listIndex(deckProperty(deck, "SyncMode"), -1); }
    bool isMaster(int deck) { return SyncProperties::twoState(deckProperty(deck, "DeckIsMaster")); }
    kiv::refptr<DeckSyncControl> control(int deck) { return sync->deckSyncControl(deck); }
    // The syncable leading group 0 of the state writers see.
    kiv::Syncable* globalGroupMaster() { return updater->groupForWriting(0)->writerState().master.get(); }

    kiv::refptr<StateMap> map;
    kiv::refptr<RefcountedStateNode> rovuve;
    std::vector<kiv::refptr<FakeDeck>> decks;
    kiv::refptr<kiv::SyncUpdater> updater;
    kiv::refptr<SyncControl> sync;
};

} // namespace synctest
