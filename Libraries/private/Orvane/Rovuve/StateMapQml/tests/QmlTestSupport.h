#pragma once

// First States of the properties the QML tests make. The state map comes from
// TranslatorsTestSupport and waiting from kivTestSupport.

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/SelectableStringListTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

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

} // namespace qmltest
