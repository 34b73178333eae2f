#include "Rovuve/Controls/ControlConstruction.h"

#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"

namespace ControlConstruction {

namespace {
kiv::refptr<Property> withFilter(kiv::refptr<Property> property, SimpleFilter* filter)
{
    if (property && filter)
        property->addFilter(filter);
    return property;
}
} // namespace

kiv::refptr<Property> createFilteredTransientProperty(StateNode& node, const std::string& name, const State& initial,
                                                      SimpleFilter* filter)
{
    return withFilter(node.createProperty(name, initial, StateNode::ForceDefault), filter);
}

kiv::refptr<Property> createFilteredProperty(StateNode& node, const std::string& name, const State& initial,
                                             bool alwaysApplyInitial, bool stored, SimpleFilter* filter)
{
    const int flags = StateNode::Observe | (alwaysApplyInitial ? StateNode::ForceDefault : 0) |
                      (stored ? StateNode::Listed : 0);
    return withFilter(node.createProperty(name, initial, flags), filter);
}

State ringBufferValue()
{
    return LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes);
}

void replayStoredValues(StateNode& node)
{
    // A copy: the handler may create properties.
    const std::vector<kiv::refptr<Property>> stored = node.listedProperties();
    for (const kiv::refptr<Property>& property : stored)
        if (property)
            node.stateChanged(property.get());
}

kiv::refptr<Property> createNamedOnOff(StateNode& node, const QString& name)
{
    return node.createProperty(name.toUtf8().toStdString(), State::makeTwoState("Off", "On", 0),
                               StateNode::Observe | StateNode::ForceDefault);
}

kiv::refptr<Property> createNamedTrigger(StateNode& node, const QString& name)
{
    return node.createProperty(name.toUtf8().toStdString(), State::makeAction("Off", "On"),
                               StateNode::Observe | StateNode::ForceDefault);
}

bool isTrackDeck(Property* dspType)
{
    const auto list = dspType ? dspType->getTranslator<StringListTranslator>() : nullptr;
    return list && list->index() == 0;
}

} // namespace ControlConstruction
