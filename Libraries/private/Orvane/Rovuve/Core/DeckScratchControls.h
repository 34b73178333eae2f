// The deck's scratch node (empty name, its properties sit under
// "/Rovuve/Deck%1") and its jog-wheel and mouse scratch controls. The nodes
// publish the paths the controller mappings and the GUI write; the platter
// arithmetic lives with the transport's scratch receivers.
//
// Threads: main thread; setSampleRate from the engine's set-up and its
// stream-description updates. Owner: the deck control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <string>
#include <vector>

class TrackDeckControlInjection;

class ScratchSourceControl : public RefcountedStateNode
{
public:
    ScratchSourceControl(StateNode* scratchNode, kiv::refptr<StateMap> map);
    ~ScratchSourceControl() override;

    virtual void setSampleRate(float rate) { m_sampleRate = rate; }
    float sampleRate() const { return m_sampleRate; }

private:
    float m_sampleRate = 44100.0f;
};

class JogWheelScratchControl : public ScratchSourceControl
{
public:
    JogWheelScratchControl(StateNode* scratchNode, kiv::refptr<StateMap> map);
    ~JogWheelScratchControl() override;

private:
    std::vector<kiv::refptr<Property>> m_properties;
    std::vector<kiv::refptr<Property>> m_preferences;
};

class MouseScratchControl : public ScratchSourceControl
{
public:
    MouseScratchControl(StateNode* scratchNode, kiv::refptr<StateMap> map);
    ~MouseScratchControl() override;

private:
    std::vector<kiv::refptr<Property>> m_properties;
    std::vector<kiv::refptr<Property>> m_preferences;
};

class DeckScratchControl : public RefcountedStateNode
{
public:
    // playerOrConsole: the product has no mouse scratching.
    DeckScratchControl(StateNode* deckNode, kiv::refptr<StateMap> map, bool playerOrConsole);
    ~DeckScratchControl() override;

    // The track deck's injection, once the track deck exists.
    void setInjection(kiv::refptr<TrackDeckControlInjection> injection);
    const std::vector<kiv::refptr<ScratchSourceControl>>& sources() const { return m_sources; }
    void setSampleRate(float rate);

private:
    std::vector<kiv::refptr<ScratchSourceControl>> m_sources;
    kiv::refptr<TrackDeckControlInjection> m_injection;
};
