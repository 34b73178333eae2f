#pragma once

// First States and readers of the properties these tests share. The state map
// comes from TranslatorsTestSupport, waiting and log capture from
// kivTestSupport.

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>
#include <mutex>

namespace sharingtest {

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

inline State stringState(const char* text)
{
    return State::makeStringLiteral(text);
}

inline QString stringOf(StateMap& map, const std::string& path)
{
    if (!map.hasProperty(path))
        return QStringLiteral("<missing>");
    const kiv::refptr<StringTranslator> text = map.getProperty(path)->getTranslator<StringTranslator>();
    return text ? text->string() : QStringLiteral("<untyped>");
}

} // namespace sharingtest
