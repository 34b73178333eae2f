#include "Rovuve/StateMap/tests/TestSupport.h"

#include "Rovuve/StateMap/ChildListPayload.h"

namespace statemaptest {

TestTranslator::TestTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

State TestTranslator::applyRequest(const State& current, const State& request)
{
    if (request.type == StateRequest::ChildListAdd || request.type == StateRequest::ChildListRemove)
        return ChildListPayload::applyRequest(current, request);
    if (request.type == StateRequest::IntegerSet && current.type == StateType::Integer) {
        State next = current.copyForWrite();
        next.write<int32_t>(IntegerLayout::kValueOffset, request.read<int32_t>(0));
        return next;
    }
    return current;
}

QString TestTranslator::string()
{
    const State state = stateSnapshot();
    if (state.type == StateType::Integer)
        return QString::number(intValue(state));
    if (state.type == StateType::String && state.size >= 2)
        return QString::fromUtf8(reinterpret_cast<const char*>(state.bytes()), state.size - 2);
    return QString();
}

void TestTranslator::toJson(QJsonObject&, State) {}
void TestTranslator::fromJson(QJsonObject) {}

kiv::refptr<TranslatorFactory> makeTestFactory()
{
    return kiv::makeRef<TranslatorFactory>(std::initializer_list<TranslatorFactory::Entry>{
        {StateType::ChildList, &TranslatorFactory::create<TestTranslator>, nullptr},
        {StateType::String, &TranslatorFactory::create<TestTranslator>, &State::makeString},
        {StateType::Integer, &TranslatorFactory::create<TestTranslator>,
         [] { return State::makeIntegerRange(-16777216, 16777216); }},
    });
}

State intState(int32_t value)
{
    return State::makeInteger(value, -1000000, 1000000);
}

int32_t intValue(const State& state)
{
    return state.read<int32_t>(IntegerLayout::kValueOffset);
}

State intRequest(int32_t value)
{
    State request = State::allocate(StateRequest::IntegerSet, 4);
    request.write<int32_t>(0, value);
    return request;
}

State stringState(const char* text)
{
    return State::makeStringLiteral(text);
}

void RecordingObserver::translatorChanged(Property* property, kiv::refptr<Translator> translator)
{
    const State state = property->getState();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back({ObserverEvent::TranslatorChanged, property->path(), translator ? translator->type() : -1,
                        intValue(state), std::this_thread::get_id()});
}

void RecordingObserver::stateChanged(Property* property)
{
    const State state = property->getState();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.push_back({ObserverEvent::StateChanged, property->path(), state.type,
                        state.type == StateType::Integer ? intValue(state) : 0, std::this_thread::get_id()});
}

std::vector<ObserverEvent> RecordingObserver::events() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

int RecordingObserver::count(ObserverEvent::Kind kind) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int n = 0;
    for (const ObserverEvent& event : m_events)
        n += event.kind == kind ? 1 : 0;
    return n;
}

void RecordingObserver::clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_events.clear();
}

void RecordingWriter::write(const char* bytes, int length)
{
    ChannelMessage message{};
    message.totalBytes = length;
    int offset = 0;
    const auto readInt = [&](auto& out) {
        std::memcpy(&out, bytes + offset, sizeof(out));
        offset += int(sizeof(out));
    };
    readInt(message.lengthField);
    readInt(message.type);
    int32_t pathLength = 0;
    readInt(pathLength);
    message.path.assign(bytes + offset, size_t(pathLength));
    offset += pathLength;
    message.stateType = StateType::NoValue;
    if (offset < length) {
        int32_t size = 0;
        readInt(message.stateType);
        readInt(size);
        message.payload.assign(bytes + offset, bytes + offset + size);
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_messages.push_back(std::move(message));
}

std::vector<ChannelMessage> RecordingWriter::messages() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_messages;
}

int RecordingWriter::count(int32_t type, const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int n = 0;
    for (const ChannelMessage& message : m_messages)
        n += (message.type == type && message.path == path) ? 1 : 0;
    return n;
}

} // namespace statemaptest
