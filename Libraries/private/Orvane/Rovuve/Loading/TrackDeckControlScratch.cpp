// The track deck control's share of scratching that is not the receiver's
// plain event delivery: the nudge buttons, the external platter's motor and
// the ramp-down time.
#include "Rovuve/Loading/TrackDeckControl.h"

#include "Rovuve/TrackData/Events.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

namespace {

constexpr double kNudgeForward = 1.075;
constexpr double kNudgeBackward = 0.925;

bool isOn(Property* property)
{
    const auto translator = property ? property->getTranslator<TwoStateTranslator>() : nullptr;
    return translator && translator->state();
}

bool configurationFlag(StateMap* map, const char* key)
{
    const QVariant value = StateMap::getPropertyString(map, std::string("/Configuration/") + key);
    return value.isValid() && value.toString() == QLatin1String("true");
}

} // namespace

void TrackDeckControl::observeScratchProperties()
{
    const std::string deck = "/Rovuve/Deck" + std::to_string(m_deckIndex + 1);
    m_platterMotorOn = lookUp(deck + "/ExternalPlatterMotorOn", true);
    m_platterLayerActive = lookUp(deck + "/ExternalPlatterLayerActive", true);
    m_platterOutOfRange = lookUp(deck + "/ExternalPlatterSpeedOutOfRange", true);

    // Ramp-down times per layer, per side or one for the unit.
    StateMap* map = stateMap().get();
    std::string path = "/Client/Preferences/RampDownTime";
    if (configurationFlag(map, "RampDownTimePerLayer")) {
        path += "/Deck" + std::to_string(m_deckIndex + 1);
    } else if (configurationFlag(map, "RampDownTimePerDeck")) {
        const QVariant decks = StateMap::getPropertyString(map, "/Configuration/NumberOfDecks");
        const int layers = configurationFlag(map, "HasDeckLayers") ? 2 : 1;
        if (decks.isValid() && decks.toInt() / layers == 2)
            path += m_deckIndex % 2 == 0 ? "/DeckLeft" : "/DeckRight";
    }
    m_rampDownTime = lookUp(path, true);
}

bool TrackDeckControl::scratchPropertyChanged(Property* property)
{
    const kiv::refptr<Property> forward = this->property("NudgeForward");
    const kiv::refptr<Property> backward = this->property("NudgeBackward");
    if (property == forward.get() || property == backward.get()) {
        nudgeButton(property == backward.get(), isOn(property));
        return true;
    }
    if (property == m_platterMotorOn.get() || property == m_platterLayerActive.get() ||
        property == m_platterOutOfRange.get()) {
        sendMotorState();
        sendRampDownTime();
        return true;
    }
    if (property == m_rampDownTime.get()) {
        sendRampDownTime();
        return true;
    }
    return false;
}

void TrackDeckControl::nudgeButton(bool backward, bool pressed)
{
    if (pressed) {
        startNudge();
        nudge(backward ? kNudgeBackward : kNudgeForward);
        return;
    }
    // Letting go of one button while the other is held turns the nudge
    // round without stopping it.
    if (isOn(property("NudgeForward").get())) {
        nudge(kNudgeForward);
    } else if (isOn(property("NudgeBackward").get())) {
        nudge(kNudgeBackward);
    } else {
        stopNudge();
        nudge(1.0);
    }
}

void TrackDeckControl::sendMotorState()
{
    MotorStateChangeEvent event(isOn(m_platterMotorOn.get()));
    m_trackDeck->events().dispatchImmediate(event);
}

void TrackDeckControl::sendRampDownTime()
{
    RampDownEvents::ChangeRampTime event;
    if (!isOn(m_platterMotorOn.get())) {
        const auto time = m_rampDownTime ? m_rampDownTime->getTranslator<NormalizedFloatTranslator>() : nullptr;
        event.rampTime = time ? double(time->unnormalized()) : 0.0;
    }
    m_trackDeck->events().dispatchDeferred(event);
}
