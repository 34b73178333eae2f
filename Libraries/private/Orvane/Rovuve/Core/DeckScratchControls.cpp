#include "Rovuve/Core/DeckScratchControls.h"

#include "Rovuve/Core/EngineConfiguration.h"
#include "Rovuve/Transport/JogWheelScratchControl.h"
#include "Rovuve/Transport/MotorizedPlatterScratchControl.h"
#include "Rovuve/Transport/MouseScratchControl.h"
#include "Rovuve/Transport/ScratchReceiver.h"
#include "Rovuve/Transport/TrackDeckControlInjection.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

DeckScratchControl::DeckScratchControl(StateNode* deckNode, kiv::refptr<StateMap> map, bool playerOrConsole,
                                       EventManager* deckEvents)
    : ScratchDispatcher(deckNode, map)
{
    const std::string deckPath = deckNode ? deckNode->getPath() : std::string();
    addControl(kiv::makeRef<JogWheelScratchControl>(this, map, deckPath, deckEvents));
    if (!playerOrConsole)
        addControl(kiv::makeRef<MouseScratchControl>(this, map, deckPath));
    if (EngineConfiguration::flag(map.get(), "MotorizedPlatters"))
        addControl(kiv::makeRef<MotorizedPlatterScratchControl>(this, map, deckPath), true);
}

DeckScratchControl::~DeckScratchControl()
{
    m_injection.reset();
}

void DeckScratchControl::setInjection(kiv::refptr<TrackDeckControlInjection> injection)
{
    m_injection = std::move(injection);
    // The track deck control is the deck's scratch receiver as well.
    attach(kiv::refptr<ScratchReceiver>(dynamic_cast<ScratchReceiver*>(m_injection.get())));
}
