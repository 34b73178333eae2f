#pragma once

// Small stand-ins for the state map's tests: a generic translator (integers,
// strings and child lists), a factory over it, a recording observer, a
// recording channel writer. Log capture comes from kivTestSupport.

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/State.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/StateMap/TranslatorFactory.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace statemaptest {

// Holds any State; understands the child-list requests and request 1016
// (i32 value) on integer States.
class TestTranslator : public Translator
{
    Q_OBJECT

public:
    explicit TestTranslator(kiv::WeakCounter* owner);
    State applyRequest(const State& current, const State& request) override;
    QString string() override;

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};

// Codes 6, 8 and 10 get a TestTranslator; 10 defaults to the integer range.
kiv::refptr<TranslatorFactory> makeTestFactory();

State intState(int32_t value);
int32_t intValue(const State& state);
State intRequest(int32_t value);
State stringState(const char* text);

struct ObserverEvent
{
    enum Kind { TranslatorChanged, StateChanged } kind;
    std::string path;
    int32_t type;
    int32_t value; // the integer value at the time of the call, if any
    std::thread::id thread;
};

class RecordingObserver : public Property::Observer, public kiv::refcounted
{
public:
    void translatorChanged(Property* property, kiv::refptr<Translator> translator) override;
    void stateChanged(Property* property) override;

    std::vector<ObserverEvent> events() const;
    int count(ObserverEvent::Kind kind) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<ObserverEvent> m_events;
};

struct ChannelMessage
{
    int32_t type;
    std::string path;
    int32_t stateType;
    std::vector<uint8_t> payload;
    uint32_t lengthField;
    int totalBytes;
};

class RecordingWriter : public PipeWriterInterface
{
public:
    void write(const char* bytes, int length) override;
    std::vector<ChannelMessage> messages() const;
    int count(int32_t type, const std::string& path) const;

private:
    mutable std::mutex m_mutex;
    std::vector<ChannelMessage> m_messages;
};

} // namespace statemaptest
