#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include "Rovuve/Translators/BPCLaneTranslator.h"
#include "Rovuve/Translators/BiLinearTranslator.h"
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/ColorTranslator.h"
#include "Rovuve/Translators/DeltaActionTranslator.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/MeterTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/SelectableStringListTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringMapTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TimeTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/VxParamTranslator.h"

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

// One row per type code: {code, translator class, default State}. A code
// without a row gives no translator (its properties hold bare States).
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
        {StateType::NormalizedFloat, make<NormalizedFloatTranslator>, defaultNormalizedFloat},
        {StateType::StringList, make<StringListTranslator>, defaultStringList},
        {StateType::SelectableStringList, make<SelectableStringListTranslator>, nullptr},
        {StateType::DeltaAction, make<DeltaActionTranslator>, defaultDeltaAction},
        {StateType::String, make<StringTranslator>, defaultString},
        {StateType::Ping, make<PingTranslator>, nullptr},
        {StateType::Integer, make<IntegerTranslator>, defaultInteger},
        {StateType::BiLinear, make<BiLinearTranslator>, nullptr},
        {StateType::Time, make<TimeTranslator>, nullptr},
        {StateType::Meter, make<MeterTranslator>, nullptr},
        {StateType::Double, make<DoubleTranslator>, nullptr},
        {StateType::ByteArray, make<ByteArrayTranslator>, nullptr},
        {StateType::Color, make<ColorTranslator>, nullptr},
        {StateType::Int64Array, make<Int64ArrayTranslator>, nullptr},
        {StateType::TimeCode, make<TimeCodeTranslator>, nullptr},
        {StateType::TimeCodeLength, make<TimeCodeLengthTranslator>, nullptr},
        {StateType::Buffer, make<BufferTranslator>, nullptr},
        {StateType::LockFreeRingBuffer, make<LockFreeRingBufferTranslator>, nullptr},
        {StateType::StringMap, make<StringMapTranslator>, nullptr},
        {StateType::PlatterMidi, make<PlatterMidiTranslator>, nullptr},
        {StateType::Url, make<UrlTranslator>, defaultUrl},
    })
{
}

OrvaneTranslatorFactory::~OrvaneTranslatorFactory() = default;
