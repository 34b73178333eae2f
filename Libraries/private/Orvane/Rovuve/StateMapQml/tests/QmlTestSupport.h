#pragma once

// A state map with the translator kinds the QML tests use, and an event-loop
// spin for conditions reached through queued signals.

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/TranslatorFactory.h"
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/SelectableStringListTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <functional>

namespace qmltest {

inline State defaultString()
{
    return State::makeString();
}
inline State defaultTwoState()
{
    return State::makeTwoState("Off", "On", 0);
}
inline State defaultStringList()
{
    return State::fromQStringList({}, 0);
}

inline kiv::refptr<StateMap> makeMap()
{
    return kiv::makeRef<OrvaneStateMap>(kiv::makeRef<TranslatorFactory>(std::initializer_list<TranslatorFactory::Entry>{
        {StateType::String, &TranslatorFactory::create<StringTranslator>, defaultString},
        {StateType::TwoState, &TranslatorFactory::create<TwoStateTranslator>, defaultTwoState},
        {StateType::StringList, &TranslatorFactory::create<StringListTranslator>, defaultStringList},
        {StateType::SelectableStringList, &TranslatorFactory::create<SelectableStringListTranslator>, nullptr},
        {StateType::ChildList, &TranslatorFactory::create<ChildListTranslator>, nullptr},
    }));
}

constexpr int kWaitMs = 5000;

inline bool spinUntil(const std::function<bool()>& done)
{
    // Qt's own wait processes events, including deferred deletes, until done.
    return QTest::qWaitFor(done, kWaitMs);
}

} // namespace qmltest
