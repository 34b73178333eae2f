// The plug-in parameter wrapper between a vx module and the state map: values
// travel both ways, kinds shape the properties, and feedback loops are cut.
#include "Q7/Q7ParamWrapper.h"
#include "Rovuve/Audio/vx/vxParameterType.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/BPCLaneTranslator.h"
#include "Rovuve/Translators/BiLinearTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/VxParamTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace q7wrapper_test {

vxParameterTypeFloat timeType("%.1f", "ms", 0.0f, 500.0f);
vxParameterTypeFloat integerFormatType("%d", "Hz", 20.0f, 200.0f);
vxParameterTypeFloat delayType("%.0f", "ms", 0.0f, 1000.0f);
vxParameterTypeString modeType("A|Hidden|B");
vxParameterTypeInt octaveType(-2, 2);

enum Row
{
    Mix,
    Mode,
    Octave,
    Pitch,
    Delay,
    Untyped,
    Switch,
    Gain,
    Rate,
    RowCount
};

const vxParameterInfo kRows[RowCount] = {
    {Mix, "Mix", 0, 0.5f, nullptr, &timeType, "", 0},
    {Mode, "Mode", 0, 0.0f, nullptr, &modeType, "", 0},
    {Octave, "Octave", 0, 0.5f, nullptr, &octaveType, "", 0},
    {Pitch, "Pitch", 0, 0.5f, nullptr, &timeType, "", 0},
    {Delay, "Delay", 0, 0.25f, nullptr, &delayType, "", 0},
    {Untyped, "Untyped", 0, 0.0f, nullptr, nullptr, "", 0},
    {Switch, "Switch", 0, 0.0f, nullptr, &octaveType, "", 0},
    {Gain, "Gain", 0, 1.0f, nullptr, &timeType, "", 0},
    {Rate, "Rate", 0, 0.5f, nullptr, &integerFormatType, "", 0},
};

// A module that counts writes and keeps one text chunk.
class CountingModule : public vxDSP
{
public:
    CountingModule()
        : vxDSP(nullptr, nullptr)
    {
        setupParameters(kRows, RowCount, RowCount);
    }
    void setParameter(int32_t index, float value) override
    {
        ++writes;
        vxDSP::setParameter(index, value);
    }
    float getParameter(int32_t index) override
    {
        // A drifting module reads back something new every time.
        if (drift)
            return float(++reads % 97) / 97.0f;
        return vxDSP::getParameter(index);
    }
    int32_t setChunk(int32_t id, const char* data, int32_t length) override
    {
        chunk.assign(data, size_t(length));
        ++chunkWrites;
        return 1;
    }
    const char* getChunk(int32_t id, int32_t* length) override
    {
        *length = int32_t(chunk.size());
        return chunk.empty() ? nullptr : chunk.c_str();
    }
    // The module changes a chunk by itself and says so.
    void changeChunk(const std::string& text)
    {
        chunk = text;
        if (observer())
            observer()->notify(this, vxObserver::kChunkChanged, 0, 0.0f, 0, 0);
    }
    int writes = 0;
    int chunkWrites = 0;
    bool drift = false;
    int reads = 0;
    std::string chunk;
};

class WrappedControl : public RefcountedStateNode, public Q7ParamWrapper
{
public:
    WrappedControl(StateNode* parent, kiv::refptr<StateMap> map)
        : RefcountedStateNode(parent, "Fx", map)
        , Q7ParamWrapper(this)
    {}
    void stateChanged(Property* property) override { Q7ParamWrapper::stateChanged(property); }
    using Q7ParamWrapper::createParameterProperty;
};

class WrapperFixture : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map{kiv::testing::makeTestStateMap()};
    kiv::refptr<StateNode> root{kiv::makeRef<StateNode>(nullptr, "Rovuve", map)};
    kiv::refptr<WrappedControl> control{kiv::makeRef<WrappedControl>(root.get(), map)};
    CountingModule module;

    void SetUp() override { control->setModule(&module); }
    void TearDown() override { control->setModule(nullptr); }

    // A binding the creators do not make, on a property the caller made.
    void bind(int32_t kind, int32_t index, const kiv::refptr<Property>& property, bool observe = true)
    {
        Q7ParamWrapper::ParameterBinding binding;
        binding.kind = kind;
        binding.index = index;
        binding.followModule = 1;
        binding.property = property;
        control->insertBinding(binding);
        if (observe)
            property->addObserver(control.get());
    }

    kiv::refptr<NormalizedFloatTranslator> continuous(const kiv::refptr<Property>& p)
    {
        return p ? p->getTranslator<NormalizedFloatTranslator>() : kiv::refptr<NormalizedFloatTranslator>();
    }
};

TEST_F(WrapperFixture, PropertyWritesReachTheModuleOnceAndModuleWritesReachTheProperty)
{
    const auto property = control->createParameterProperty(Mix, "Mix", true, 2);
    ASSERT_TRUE(property);
    auto value = continuous(property);
    ASSERT_TRUE(value);
    EXPECT_FLOAT_EQ(value->value(), 0.5f);
    const int before = module.writes;
    value->setValue(0.35f, 0, 0);
    EXPECT_EQ(module.writes, before + 1);
    EXPECT_FLOAT_EQ(module.getParameter(Mix), 0.35f);
    value->setValue(0.35f, 0, 0);
    EXPECT_EQ(module.writes, before + 1);

    // The other way: a module write lands in the property...
    module.setParameter(Mix, 0.8f);
    EXPECT_FLOAT_EQ(value->value(), 0.8f);
    // ...unless it is within the coarse comparison of what is shown.
    module.setParameter(Mix, 0.8f * 1.004f);
    EXPECT_FLOAT_EQ(value->value(), 0.8f);

    const auto fine = control->createParameterProperty(Gain, "Gain", true, 3);
    module.setParameter(Gain, 0.35f);
    continuous(fine)->setValue(0.3502f, 0, 0);
    module.setParameter(Gain, 0.35f * 1.0000001f + 1e-6f);
    EXPECT_NEAR(continuous(fine)->value(), 0.350001f, 1e-6f);
}

TEST_F(WrapperFixture, ModuleChangesFollowOnlyWhereAsked)
{
    const auto quiet = control->createParameterProperty(Pitch, "Quiet", false, 2);
    module.setParameter(Pitch, 0.9f);
    EXPECT_FLOAT_EQ(continuous(quiet)->value(), 0.5f);
    // A change notice of kind 2 is followed whatever the binding says.
    module.observer()->notify(&module, vxObserver::kParameterChanged, Pitch, 0.9f, 0, 0);
    EXPECT_FLOAT_EQ(continuous(quiet)->value(), 0.9f);
    // Notices of another module are not ours.
    CountingModule other;
    module.observer()->notify(&other, vxObserver::kParameterChanged, Pitch, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(continuous(quiet)->value(), 0.9f);
}

TEST_F(WrapperFixture, SquareLawKindsBendTheTravel)
{
    const auto pitch = control->createParameterProperty(Pitch, "Pitch", true, 9);
    continuous(pitch)->setValue(0.75f, 0, 0);
    EXPECT_NEAR(module.getParameter(Pitch), 0.5f + 0.5f * std::sqrt(0.5f), 1e-6f);
    module.setParameter(Pitch, 0.8536f);
    EXPECT_NEAR(continuous(pitch)->value(), 0.75f, 0.005f);
    continuous(pitch)->setValue(0.25f, 0, 0);
    EXPECT_NEAR(module.getParameter(Pitch), 0.5f - 0.5f * std::sqrt(0.5f), 1e-6f);
}

TEST_F(WrapperFixture, ListKindsMapEntriesToSteps)
{
    const auto mode = control->createParameterProperty(Mode, "Mode", true, 5, QStringList{"A", "---", "B"});
    ASSERT_TRUE(mode);
    auto list = mode->getTranslator<StringListTranslator>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entries(), (QStringList{"A", "B"}));
    list->setIndex(1);
    EXPECT_FLOAT_EQ(module.getParameter(Mode), modeType.stepToNormalized(2));

    const auto octave = control->createParameterProperty(Octave, "Octave", true, 6);
    auto numbers = octave->getTranslator<StringListTranslator>();
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->entries(), (QStringList{"-2", "-1", "0", "1", "2"}));
    EXPECT_EQ(numbers->index(), 2);
    numbers->setIndex(4);
    EXPECT_FLOAT_EQ(module.getParameter(Octave), 1.0f);
    module.setParameter(Octave, 0.25f);
    EXPECT_EQ(numbers->index(), 1);
}

TEST_F(WrapperFixture, FloatTypesGiveTheirFormatAndRange)
{
    struct Case
    {
        int32_t index;
        const char* format;
        float minimum, maximum;
    } cases[] = {{Mix, "%.1f ms", 0.0f, 500.0f}, {Rate, "%.2f Hz", 20.0f, 200.0f}};
    for (const Case& c : cases) {
        const auto property =
            control->createParameterProperty(c.index, QString("Float%1").arg(c.index), true, 8);
        auto value = continuous(property);
        ASSERT_TRUE(value) << c.format;
        EXPECT_EQ(value->format(), QString(c.format));
        EXPECT_FLOAT_EQ(value->minimum(), c.minimum);
        EXPECT_FLOAT_EQ(value->maximum(), c.maximum);
    }
}

TEST_F(WrapperFixture, CreatorsRefuseWhatTheyCannotBind)
{
    EXPECT_FALSE(control->createParameterProperty(Untyped, "Untyped", true, 2));
    EXPECT_FALSE(control->createParameterProperty(Mix, "Any", true, 11));
    EXPECT_FALSE(control->createParameterProperty(Mix, "Unknown", true, 42));
    EXPECT_FALSE(control->createParameterProperty(Mix, "NotNames", true, 5));
    EXPECT_FALSE(control->createParameterProperty(Mode, "NotFloat", true, 8));
    EXPECT_FALSE(control->createParameterProperty(99, "Missing", true, 2));
    EXPECT_FALSE(map->hasProperty("/Rovuve/Fx/Untyped"));
    EXPECT_FALSE(map->hasProperty("/Rovuve/Fx/Any"));
    control->setModule(nullptr);
    EXPECT_FALSE(control->createParameterProperty(Mix, "NoModule", true, 2));
}

TEST_F(WrapperFixture, DisplayOnlyAndNonValueChangesNeverReachTheModule)
{
    const auto view = control->createDisplayProperty(Gain, "GainView");
    ASSERT_TRUE(view);
    const int before = module.writes;
    continuous(view)->setValue(0.2f, 0, 0);
    EXPECT_EQ(module.writes, before);

    const auto mix = control->createParameterProperty(Mix, "Mix", true, 2);
    const int afterCreate = module.writes;
    continuous(mix)->setFlashing(true);
    continuous(mix)->setEditable(false);
    EXPECT_EQ(module.writes, afterCreate);
}

TEST_F(WrapperFixture, TwoStateKindsSwitchAtTheMiddle)
{
    const auto onOff = control->createParameterProperty(Switch, "Switch", true, 0);
    auto toggle = onOff->getTranslator<TwoStateTranslator>();
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->state());
    toggle->toggle(true);
    EXPECT_FLOAT_EQ(module.getParameter(Switch), 1.0f);
    module.setParameter(Switch, 0.4f);
    EXPECT_FALSE(toggle->state());
    const auto hold = control->createParameterProperty(Switch, "Hold", true, 1);
    EXPECT_EQ(hold->getState().type, StateType::ActionHold);
}

TEST_F(WrapperFixture, VxParamBindingCarriesTheModulesText)
{
    const auto property =
        map->createProperty("/Rovuve/Fx/DelayText", VxParamTranslator::makeState(0, 0, 0, {}), true);
    bind(Q7ParamWrapper::KindVxParam, Delay, property);
    module.setParameter(Delay, 0.25f);
    const State state = property->getState();
    EXPECT_EQ(state.type, StateType::VxParam);
    EXPECT_EQ(state.read<int32_t>(VxParamTranslator::kLengthOffset), 5);
    EXPECT_EQ(state.size, 25);
    auto translator = property->getTranslator<VxParamTranslator>();
    ASSERT_TRUE(translator);
    EXPECT_EQ(translator->string(), QString("250ms"));
    EXPECT_FLOAT_EQ(translator->defaultValue(), 0.25f);
    translator->setValue(0.5f);
    EXPECT_FLOAT_EQ(module.getParameter(Delay), 0.5f);
}

TEST_F(WrapperFixture, UnnormalizedKindFollowsTheFaderGain)
{
    const auto property = map->createProperty(
        "/Rovuve/Fx/Level", State::makeParameter("%.1f dB", 9, 0, nullptr, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f),
        true);
    bind(Q7ParamWrapper::KindUnnormalized, Gain, property);
    module.setParameter(Gain, std::pow(10.0f, -14.0f / 20.0f));
    EXPECT_NEAR(continuous(property)->value(), 0.25f, 1e-4f);
    module.setParameter(Gain, 1.0f);
    EXPECT_NEAR(continuous(property)->value(), 1.0f, 1e-6f);
}

TEST_F(WrapperFixture, AnyTranslatorKindRefusesAPropertyWithoutValue)
{
    const auto property = map->createProperty("/Rovuve/Fx/Raw", State::makeString(), true);
    bind(Q7ParamWrapper::KindAnyTranslator, Mix, property, false);
    EXPECT_THROW(module.setParameter(Mix, 0.1f), std::runtime_error);
    EXPECT_THROW(Q7ParamWrapper::getValueFromTranslator(property.get()), std::runtime_error);
    EXPECT_EQ(control->depth(), 0);
}

TEST_F(WrapperFixture, ChunksTravelBothWays)
{
    module.chunk = "preset one";
    const auto property = control->createChunkProperty(0, "Preset", false, true);
    auto text = property->getTranslator<StringTranslator>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), QString("preset one"));
    text->setString(QStringLiteral("preset two"));
    EXPECT_EQ(module.chunk, "preset two");
    const int writes = module.chunkWrites;
    module.changeChunk("from the module");
    EXPECT_EQ(text->string(), QString("from the module"));
    EXPECT_EQ(module.chunkWrites, writes); // the same text is not written back
}

TEST_F(WrapperFixture, RunawayFeedbackIsCutOffAndRecovers)
{
    const auto property = control->createParameterProperty(Mix, "Mix", true, 2);
    kiv::testing::LogCapture capture;
    module.drift = true;
    continuous(property)->setValue(0.123f, 0, 0);
    EXPECT_EQ(capture.count("Recursion getting out of hand"), 1);
    EXPECT_EQ(capture.count("Recursion warning:"), 21); // depths 21 to 41
    EXPECT_TRUE(control->panicActive());
    EXPECT_EQ(control->depth(), 0);
    module.drift = false;
    // The next change is dropped and ends the panic.
    continuous(property)->setValue(0.6f, 0, 0);
    EXPECT_GE(capture.count("Panic break active for"), 1);
    EXPECT_FALSE(control->panicActive());
    EXPECT_EQ(control->depth(), -1);
    continuous(property)->setValue(0.7f, 0, 0);
    EXPECT_FLOAT_EQ(module.getParameter(Mix), 0.7f);
}

TEST(VxParamTranslator, SetValueSnapsToStepsAndClamps)
{
    kiv::refptr<StateMap> map(kiv::testing::makeTestStateMap());
    struct Case
    {
        int32_t steps;
        float in, out;
    } cases[] = {
        {4, 0.34f, 0.25f}, {0, 0.34f, 0.34f}, {0, -1.0f, 0.0f}, {4, 2.0f, 1.0f}, {3, 0.5f, 2.0f / 3.0f}};
    int n = 0;
    for (const Case& c : cases) {
        const auto property = map->createProperty(
            "/Test/P" + std::to_string(n++), VxParamTranslator::makeState(0.9f, 0.5f, c.steps, "x"), true);
        auto t = property->getTranslator<VxParamTranslator>();
        ASSERT_TRUE(t);
        t->setValue(c.in);
        EXPECT_FLOAT_EQ(t->value(), c.out) << c.steps << " " << c.in;
        EXPECT_EQ(t->string(), QString("x")); // the text is the module's business
    }
}

TEST(VxParamTranslator, TextNeverReadsPastThePayload)
{
    kiv::refptr<StateMap> map(kiv::testing::makeTestStateMap());
    State state = VxParamTranslator::makeState(0.1f, 0.2f, 0, "250ms");
    state.write<int32_t>(VxParamTranslator::kLengthOffset, 1000); // a peer's bad length
    const auto property = map->createProperty("/Test/Bad", state, true);
    auto t = property->getTranslator<VxParamTranslator>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->string(), QString("250ms"));
    t->setString("1.50 s");
    EXPECT_EQ(t->string(), QString("1.50 s"));
    EXPECT_FLOAT_EQ(t->value(), 0.1f);
    QJsonObject json;
    t->toJson(json, property->getState());
    EXPECT_DOUBLE_EQ(json.value("value").toDouble(), double(0.1f));
    json["value"] = 0.75;
    t->fromJson(json);
    EXPECT_FLOAT_EQ(t->value(), 0.75f);
}

} // namespace q7wrapper_test

