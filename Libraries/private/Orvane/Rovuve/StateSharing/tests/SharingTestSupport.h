#pragma once

// A state map with the translator kinds these tests use, an event-loop spin
// and a capture of log lines.

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/TranslatorFactory.h"
#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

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

inline kiv::refptr<TranslatorFactory> makeFactory()
{
    return kiv::makeRef<TranslatorFactory>(std::initializer_list<TranslatorFactory::Entry>{
        {StateType::String, &TranslatorFactory::create<StringTranslator>, defaultString},
        {StateType::TwoState, &TranslatorFactory::create<TwoStateTranslator>, defaultTwoState},
        {StateType::StringList, &TranslatorFactory::create<StringListTranslator>, defaultStringList},
        {StateType::ChildList, &TranslatorFactory::create<ChildListTranslator>, nullptr},
        {StateType::Ping, &TranslatorFactory::create<PingTranslator>, nullptr},
    });
}

inline kiv::refptr<StateMap> makeMap()
{
    return kiv::makeRef<OrvaneStateMap>(makeFactory());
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

constexpr int kWaitMs = 5000;

inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    // Qt's own wait processes events, including deferred deletes, until done.
    return QTest::qWaitFor(done, timeoutMs);
}

inline void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Collects the text of every log line while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    int count(const QString& fragment) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous;
};

} // namespace sharingtest
