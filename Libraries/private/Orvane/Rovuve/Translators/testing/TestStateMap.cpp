#include "Rovuve/Translators/testing/TestStateMap.h"

#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

namespace kiv::testing {

kiv::refptr<TranslatorFactory> makeTranslatorFactory()
{
    return kiv::makeRef<OrvaneTranslatorFactory>();
}

kiv::refptr<StateMap> makeTestStateMap()
{
    return kiv::makeRef<OrvaneStateMap>(makeTranslatorFactory());
}

} // namespace kiv::testing
