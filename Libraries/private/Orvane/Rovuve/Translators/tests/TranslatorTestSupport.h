#pragma once

// A state map whose factory knows the translator families of this folder, and
// a helper that creates a property with a given first State and hands back its
// translator. Runs on the test's main thread, which is the map's idle thread.

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/BiLinearTranslator.h"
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

#include <QLocale>

#include <gtest/gtest.h>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace translator_test {

inline kiv::refptr<TranslatorFactory> makeFamilyFactory()
{
    using F = TranslatorFactory;
    return kiv::refptr<TranslatorFactory>(kiv::makeRef<TranslatorFactory>(std::initializer_list<F::Entry>{
        {StateType::NormalizedFloat, F::create<NormalizedFloatTranslator>, nullptr},
        {StateType::StringList, F::create<StringListTranslator>, nullptr},
        {StateType::SelectableStringList, F::create<SelectableStringListTranslator>, nullptr},
        {StateType::DeltaAction, F::create<DeltaActionTranslator>, nullptr},
        {StateType::String, F::create<StringTranslator>, nullptr},
        {StateType::Ping, F::create<PingTranslator>, nullptr},
        {StateType::Integer, F::create<IntegerTranslator>, nullptr},
        {StateType::BiLinear, F::create<BiLinearTranslator>, nullptr},
        {StateType::Time, F::create<TimeTranslator>, nullptr},
        {StateType::Meter, F::create<MeterTranslator>, nullptr},
        {StateType::Double, F::create<DoubleTranslator>, nullptr},
        {StateType::ByteArray, F::create<ByteArrayTranslator>, nullptr},
        {StateType::Color, F::create<ColorTranslator>, nullptr},
        {StateType::Int64Array, F::create<Int64ArrayTranslator>, nullptr},
        {StateType::TimeCode, F::create<TimeCodeTranslator>, nullptr},
        {StateType::TimeCodeLength, F::create<TimeCodeLengthTranslator>, nullptr},
        {StateType::Buffer, F::create<BufferTranslator>, nullptr},
        {StateType::LockFreeRingBuffer, F::create<LockFreeRingBufferTranslator>, nullptr},
        {StateType::StringMap, F::create<StringMapTranslator>, nullptr},
        {StateType::PlatterMidi, F::create<PlatterMidiTranslator>, nullptr},
        {StateType::Url, F::create<UrlTranslator>, nullptr},
    }));
}

class MapFixture : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map{kiv::makeRef<OrvaneStateMap>(makeFamilyFactory())};

    // A property at `path` holding `first`, and its translator as a T.
    template <class T>
    kiv::refptr<T> make(const State& first, const char* path = "/Test/Value")
    {
        property = map->createProperty(path, first, true);
        return property->getTranslator<T>();
    }

    kiv::refptr<Property> property;
};

// Restores the default locale a test changed.
class LocaleGuard
{
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Counts the emissions of one signal while it lives.
struct SignalCounter
{
    int count = 0;
    QMetaObject::Connection connection;
    template <class Object, class Signal>
    SignalCounter(Object* object, Signal signal)
    {
        connection = QObject::connect(object, signal, [this] { ++count; });
    }
    ~SignalCounter() { QObject::disconnect(connection); }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;
};

} // namespace translator_test
