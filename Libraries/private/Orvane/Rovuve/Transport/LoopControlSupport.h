// Small property helpers the loop, auto-loop, loop-roll and slicer controls
// share. Writes are skipped when the value would not change.
//
// Threads: the thread that writes the properties (the idle thread as a rule).
#pragma once

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/PropertyValues.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QString>

#include <string>

namespace LoopControlSupport {

inline bool twoState(const kiv::refptr<Property>& property)
{
    return PropertyValues::twoState(property.get());
}

inline void setTwoState(const kiv::refptr<Property>& property, bool on)
{
    PropertyValues::setTwoState(property.get(), on);
}

inline bool editable(const kiv::refptr<Property>& property)
{
    return PropertyValues::editable(property.get());
}

inline void setEditable(const kiv::refptr<Property>& property, bool on)
{
    const auto t = property ? property->getTranslator<ExternalControllerTranslator>() : nullptr;
    if (t && t->editable() != on)
        t->setEditable(on);
}

inline QString listText(const kiv::refptr<Property>& property)
{
    const auto t = property ? property->getTranslator<StringListTranslator>() : nullptr;
    return t ? t->string() : QString();
}

inline void setDouble(const kiv::refptr<Property>& property, double value)
{
    const auto t = property ? property->getTranslator<DoubleTranslator>() : nullptr;
    if (t && t->value() != value)
        t->setValue(value);
}

inline void setInteger(const kiv::refptr<Property>& property, int value)
{
    PropertyValues::setInteger(property.get(), value);
}

inline void setColor(const kiv::refptr<Property>& property, const QString& text)
{
    const auto t = property ? property->getTranslator<ColorTranslator>() : nullptr;
    if (t && t->color() != ColorTranslator::parse(text))
        t->setString(text);
}

// Whether a deck's mixer channel carries the track deck: its "DSPType"
// list ("/Rovuve/Mixer/Channel%1/DSPType") has its first entry selected. A
// deck without a mixer channel (a control built on its own) plays its track.
// The channel may be created after the deck's controls, so it is looked up
// until found; the path is never created here.
class TrackDeckChannel
{
public:
    TrackDeckChannel(kiv::refptr<StateMap> map, int deckIndex)
        : m_map(std::move(map))
        , m_path("/Rovuve/Mixer/Channel" + std::to_string(deckIndex + 1) + "/DSPType")
    {
    }

    bool carriesTrackDeck()
    {
        if (!m_dspType && m_map && m_map->hasProperty(m_path))
            m_dspType = m_map->getProperty(m_path);
        const auto list = m_dspType ? m_dspType->getTranslator<StringListTranslator>() : nullptr;
        return !list || list->index() == 0;
    }

private:
    kiv::refptr<StateMap> m_map;
    std::string m_path;
    kiv::refptr<Property> m_dspType;
};

} // namespace LoopControlSupport
