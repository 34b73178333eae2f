// The user's mixer settings under "/Client/Preferences" (the node has no name
// of its own): fader curve, microphone talk-over and thresholds, equaliser
// character and crossovers, filter resonance and extreme, headphone gain,
// cue solo, noise sweep, limiter, recording gain, booth send and meter mode;
// the product subclasses add their microphone attenuation settings.
//
// Threads: main thread. Ownership: kiv::refcounted, held by the preferences
// control; the properties are read and written by path.
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QStringList>

#include <vector>

class MixerPreferencesControl : public RefcountedStateNode
{
public:
    MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map);
    ~MixerPreferencesControl() override;

    // The crossover lists' entries, lowest first (19 each).
    static QStringList lowCrossoverEntries();
    static QStringList highCrossoverEntries();
    static constexpr int kDefaultCrossoverIndex = 7;

    const std::vector<kiv::refptr<Property>>& properties() const { return m_properties; }

    // The settings view's reset: the mixer settings back to their defaults,
    // with the cue mix's split; the fader curve, limiter, recording gain and
    // booth send keep their values.
    void resetToDefaults() override;

protected:
    void resetByName(const char* name);
    void resetPath(const std::string& path);

    kiv::refptr<Property> addContinuous(const char* name, const char* format, float value, float minimum,
                                        float maximum, int flags = Listed);

    std::vector<kiv::refptr<Property>> m_properties;
};

class TB31MixerPreferencesControl : public MixerPreferencesControl
{
public:
    TB31MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map);
    void resetToDefaults() override;
};

class TB36MixerPreferencesControl : public MixerPreferencesControl
{
public:
    TB36MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map);
    void resetToDefaults() override;
};

class TF31MixerPreferencesControl : public TB36MixerPreferencesControl
{
public:
    TF31MixerPreferencesControl(StateNode* preferencesNode, kiv::refptr<StateMap> map);
};
