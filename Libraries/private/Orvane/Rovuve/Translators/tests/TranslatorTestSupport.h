#pragma once

// A state map over the application's translator factory, and a helper that
// creates a property with a given first State and hands back its translator. Runs on the test's main thread, which is the map's idle thread.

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
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QLocale>

#include <gtest/gtest.h>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace translator_test {

class MapFixture : public ::testing::Test
{
protected:
    kiv::refptr<StateMap> map{kiv::testing::makeTestStateMap()};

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
