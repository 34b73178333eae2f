// "/Client/Preferences": the unit-wide settings of the settings views
// (transport and interface options, MIDI clock and latency compensation,
// library integration, diagnostics) and the nodes that hold the rest: the
// embedded unit's settings, the mixer settings, the deck and scratching
// settings and the profiles. Its reactions: the sample-counter reset, six
// press-and-hold adjustments, two diagnostics switches and "ResetAll".
//
// Threads: main thread only (built by the client's initialisation; notified
// there; the repeaters run in the engine's idle pass).
// Ownership: kiv::refcounted, held by the client node; it owns its child
// nodes, its repeaters and the properties it made.
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class EmbeddedPreferencesControl;
class MixerPreferencesControl;
class OrvaneTimer;
class ProfilesControl;

namespace Orvane::Utils {
class TimedRepeater;
}

// "/Client/Preferences/DeckPreferences": two deck behaviour options.
class DeckPreferencesControl : public RefcountedStateNode
{
public:
    DeckPreferencesControl(StateNode* parent, kiv::refptr<StateMap> map);
    ~DeckPreferencesControl() override;

private:
    kiv::refptr<Property> m_skipProtection, m_relativeModeBehaviour;
};

// "/Client/Preferences/Scratching": tuning of platter and mouse scratching
// and nudging, read by the deck controls by path. Holds none of them.
class ScratchPreferencesControl : public RefcountedStateNode
{
public:
    ScratchPreferencesControl(StateNode* parent, kiv::refptr<StateMap> map);
};

class PreferencesControl : public RefcountedStateNode
{
public:
    PreferencesControl(StateNode* parent, kiv::refptr<StateMap> map, kiv::refptr<OrvaneTimer> timer);
    ~PreferencesControl() override;

    void stateChanged(Property* property) override;
    void createRampDownTime(const QString& suffix);
    void resetAll();

    // Picks the mixer settings node the product has (null: none).
    static kiv::refptr<MixerPreferencesControl> createMixerPreferences(StateNode* parent,
                                                                       kiv::refptr<StateMap> map);

    // The freeze detector's terminate switch lives in the program: it is
    // handed in here and follows "CrashOnFreeze".
    void setCrashOnFreezeSwitch(std::function<void(bool)> setter);
    // Whether the storage client application is installed; "Dropbox" is off
    // without it.
    static bool isDropboxInstalled();

    ProfilesControl* profiles() const { return m_profiles.get(); }
    EmbeddedPreferencesControl* embedded() const { return m_embedded.get(); }
    MixerPreferencesControl* mixerPreferences() const { return m_mixer.get(); }
    DeckPreferencesControl* deckPreferences() const { return m_deck.get(); }

private:
    struct Hold
    {
        kiv::refptr<Property> action;
        std::unique_ptr<Orvane::Utils::TimedRepeater> repeater;
    };

    kiv::refptr<Property> add(const std::string& name, const State& state, int flags);
    void addHold(const std::string& name, std::function<void()> step);
    void stepInteger(Property* property, int step);
    void stepNormalized(Property* property, float step);

    kiv::refptr<OrvaneTimer> m_timer;
    std::vector<kiv::refptr<Property>> m_properties;
    std::vector<Hold> m_holds;
    kiv::refptr<Property> m_resetSampleCounter, m_sampleCounter, m_mcOutputPhaseOffset, m_mcInputPhaseOffset,
        m_midiStopBehaviour, m_mbcInputCompensation, m_mbcOutputCompensation, m_drumDeckQuantTolerance,
        m_nudgeSensitivity, m_dropbox, m_crashOnFreeze, m_simBadNetwork, m_simDisconnects, m_resetAll;
    kiv::refptr<ProfilesControl> m_profiles;
    kiv::refptr<EmbeddedPreferencesControl> m_embedded;
    kiv::refptr<MixerPreferencesControl> m_mixer;
    kiv::refptr<DeckPreferencesControl> m_deck;
    kiv::refptr<ScratchPreferencesControl> m_scratching;
    std::function<void(bool)> m_crashOnFreezeSwitch;
};
