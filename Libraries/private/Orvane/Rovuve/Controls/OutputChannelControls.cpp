#include "Rovuve/Controls/OutputChannelControls.h"

#include "Rovuve/Controls/ExternalChangeGuard.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

HeadphoneChannelControl::HeadphoneChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map,
                                                 kiv::refptr<kiv::DspChain> headphone)
    : RefcountedStateNode(mixerNode, "HeadphoneChannel", map)
    , m_headphone(std::move(headphone))
{
    m_preview = createProperty("Preview", State::makeTwoState("Off", "On", 0), Observe);
}

HeadphoneChannelControl::~HeadphoneChannelControl() = default;

void HeadphoneChannelControl::stateChanged(Property* property)
{
    if (property != m_preview.get() || channelcontrols::ignoredExternalChange(property))
        return;
    const auto t = property->getTranslator<TwoStateTranslator>();
    if (!t)
        return;
    const bool preview = t->state();
    // The set-up puts the cue and preview channels there; a chain without
    // them has nothing to switch.
    const auto cue = m_headphone->elementAt(kCueElement);
    const auto player = m_headphone->elementAt(kPreviewElement);
    if (player)
        player->setEnabled(preview);
    if (cue)
        cue->setEnabled(!preview);
}

ZoneChannelControl::ZoneChannelControl(StateNode* mixerNode, kiv::refptr<StateMap> map, kiv::refptr<kiv::DspChain> zone)
    : RefcountedStateNode(mixerNode, "Zone", map)
    , m_zone(std::move(zone))
{
    m_active = createProperty("Active", State::makeTwoState("Off", "On", 0), Observe);
}

ZoneChannelControl::~ZoneChannelControl() = default;

void ZoneChannelControl::stateChanged(Property* property)
{
    if (property != m_active.get())
        return;
    const auto t = property->getTranslator<TwoStateTranslator>();
    const auto player = m_zone->elementAt(0);
    if (!t || !player)
        return;
    const bool on = t->state();
    if (!on && player->isEnabled())
        player->stop();
    player->setEnabled(on);
}
