// A state map as the application builds it: the OrvaneStateMap over the
// OrvaneTranslatorFactory, so tests meet the translator classes and default
// States the program meets instead of a table of their own that can drift
// from it.
//
// Threads: made on the test's main thread, which becomes the map's idle
// thread (a QCoreApplication must exist when translators are created).
#pragma once

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/TranslatorFactory.h"

#include "kivUtils/Refcounted.h"

namespace kiv::testing {

// The application's factory (one per call: a factory holds no state).
kiv::refptr<TranslatorFactory> makeTranslatorFactory();

kiv::refptr<StateMap> makeTestStateMap();

} // namespace kiv::testing
