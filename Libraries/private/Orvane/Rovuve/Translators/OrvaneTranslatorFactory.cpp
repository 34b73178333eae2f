#include "OrvaneTranslatorFactory.h"

#include "BPCLaneTranslator.h"
#include "ChildListTranslator.h"
#include "TwoStateTranslator.h"
#include "VxParamTranslator.h"

#include <QUrl>

namespace {

State defaultNormalizedFloat()
{
    return State::makeContinuousValue("%.0f", 0, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}
State defaultTwoState()
{
    return State::makeTwoState("No", "Yes", 0);
}
State defaultActionTrigger()
{
    return State::makeAction("Off", "On");
}
State defaultStringList()
{
    return State::makeStringList(0, 0, nullptr, 0, 0, 0, 1, nullptr);
}
State defaultDeltaAction()
{
    return State::makeDeltaAction();
}
State defaultString()
{
    return State::makeString();
}
State defaultInteger()
{
    constexpr int32_t kIntegerRangeLimit = 16777216;
    return State::makeIntegerRange(-kIntegerRangeLimit, kIntegerRangeLimit);
}
State defaultUrl()
{
    return State::makeUrl(QUrl(), 0, 1);
}

template <class T>
constexpr TranslatorFactory::CreateFunction make = &TranslatorFactory::create<T>;

} // namespace

// One row per type code: {code, translator class, default State}. A family
// whose class is not built yet has no row (its code gives no translator).
// Default States exist for codes 0, 1, 3, 4, 7, 8, 10 and 27 only; every
// other code defaults to the empty State.
OrvaneTranslatorFactory::OrvaneTranslatorFactory()
    : TranslatorFactory({
        {StateType::TwoState, make<TwoStateTranslator>, defaultTwoState},
        {StateType::ActionHold, make<ActionHoldTranslator>, nullptr},
        {StateType::ActionTrigger, make<ActionTriggerTranslator>, defaultActionTrigger},
        {StateType::ChildList, make<ChildListTranslator>, nullptr},
        {StateType::VxParam, make<VxParamTranslator>, nullptr},
        {StateType::BPCLane, make<BPCLaneTranslator>, nullptr},
        // Rows without a class yet keep their default State.
        {StateType::NormalizedFloat, nullptr, defaultNormalizedFloat},
        {StateType::StringList, nullptr, defaultStringList},
        {StateType::DeltaAction, nullptr, defaultDeltaAction},
        {StateType::String, nullptr, defaultString},
        {StateType::Integer, nullptr, defaultInteger},
        {StateType::Url, nullptr, defaultUrl},
    })
{
}

OrvaneTranslatorFactory::~OrvaneTranslatorFactory() = default;
