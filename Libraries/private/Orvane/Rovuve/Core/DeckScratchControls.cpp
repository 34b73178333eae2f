#include "Rovuve/Core/DeckScratchControls.h"

#include "Rovuve/Transport/TrackDeckControlInjection.h"

namespace {

constexpr const char* kJogPreferences[] = {
    "/Client/Preferences/Scratching/ScratchMinimumInterpolationTime",
    "/Client/Preferences/Scratching/ScratchMaximumInterpolationTime",
    "/Client/Preferences/Scratching/MaximumInterpolationAngle",
    "/Client/Preferences/Scratching/NudgeStartWaitTime",
    "/Client/Preferences/Scratching/NudgeScaling",
    "/Client/Preferences/NudgeSensitivity",
};

constexpr const char* kMousePreferences[] = {
    "/Client/Preferences/Scratching/MouseScratchMinimumInterpolationTime",
    "/Client/Preferences/Scratching/MouseScratchMaximumInterpolationTime",
    "/Client/Preferences/Scratching/MouseMaximumInterpolationAngle",
    "/Client/Preferences/Scratching/MouseAnglePerMillimeter",
    "/Client/Preferences/Scratching/MouseAngleDecayPerSecond",
    "/Client/Preferences/Scratching/MouseAngleTillLinearDecay",
};

} // namespace

ScratchSourceControl::ScratchSourceControl(StateNode* scratchNode, kiv::refptr<StateMap> map)
    : RefcountedStateNode(scratchNode, "", std::move(map))
{}

ScratchSourceControl::~ScratchSourceControl() = default;

JogWheelScratchControl::JogWheelScratchControl(StateNode* scratchNode, kiv::refptr<StateMap> map)
    : ScratchSourceControl(scratchNode, map)
{
    for (const char* name : {"ExternalScratchWheelMove", "ExternalScratchWheelPhaseMove",
                             "ExternalScratchWheelLoopInMove", "ExternalScratchWheelLoopOutMove"})
        m_properties.push_back(createProperty(name, State::makeDeltaAction(), Observe));
    m_properties.push_back(
        createProperty("ExternalScratchWheelTouch", State::makeTwoState("Wheel Released", "Wheel Held", 0), Observe));
    m_properties.push_back(createProperty("ExternalScratchWheelScratchEnable",
                                          State::makeTwoStatePreference("Disabled", "Enabled"), Observe | Listed));
    for (const char* path : kJogPreferences)
        m_preferences.push_back(map->getProperty(path));
}

JogWheelScratchControl::~JogWheelScratchControl() = default;

MouseScratchControl::MouseScratchControl(StateNode* scratchNode, kiv::refptr<StateMap> map)
    : ScratchSourceControl(scratchNode, map)
{
    m_properties.push_back(createProperty("MouseScratchOrNudge", State::makeDeltaAction(), Observe));
    m_properties.push_back(
        createProperty("MouseScratchTouch", State::makeTwoState("Mouse Released", "Mouse Held", 0), Observe));
    for (const char* path : kMousePreferences)
        m_preferences.push_back(map->getProperty(path));
}

MouseScratchControl::~MouseScratchControl() = default;

DeckScratchControl::DeckScratchControl(StateNode* deckNode, kiv::refptr<StateMap> map, bool playerOrConsole)
    : RefcountedStateNode(deckNode, "", map)
{
    m_sources.push_back(kiv::makeRef<JogWheelScratchControl>(this, map));
    if (!playerOrConsole)
        m_sources.push_back(kiv::makeRef<MouseScratchControl>(this, map));
}

DeckScratchControl::~DeckScratchControl()
{
    m_sources.clear();
    m_injection.reset();
}

void DeckScratchControl::setInjection(kiv::refptr<TrackDeckControlInjection> injection)
{
    m_injection = std::move(injection);
}

void DeckScratchControl::setSampleRate(float rate)
{
    for (const kiv::refptr<ScratchSourceControl>& source : m_sources)
        source->setSampleRate(rate);
}
