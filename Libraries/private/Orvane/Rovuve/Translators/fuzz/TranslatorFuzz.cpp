// Fuzz target of the translators: States from peers and files, and the JSON
// forms of state files and peer messages. Input: byte 0 picks the type code,
// byte 1 a request code; the rest is the payload, given to a property of that
// type as its State, as a request, and (when it parses) as the JSON form.
// Every readable Qt property of the translator is read after each step.
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kRequestCodes = 100;

// Ping, buffer, ring and child list have no JSON form: asking them for one
// is a programming error that ends the program.
bool hasJsonForm(int type)
{
    switch (type) {
    case StateType::ChildList:
    case StateType::Ping:
    case StateType::Buffer:
    case StateType::LockFreeRingBuffer:
    case StateType::NoTranslator:
        return false;
    default:
        return true;
    }
}

void readEverything(Translator& translator)
{
    const QMetaObject* meta = translator.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isReadable())
            property.read(&translator);
    }
    translator.string();
    translator.toString();
    if (hasJsonForm(translator.type())) {
        QJsonObject json;
        translator.toJson(json, translator.stateSnapshot());
    }
}

State stateOf(int32_t type, const uint8_t* bytes, size_t size)
{
    State state = State::allocate(type, int32_t(size));
    if (size > 0)
        std::memcpy(state.writable(), bytes, size);
    return state;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const int type = data[0] % (StateType::LastValueKind + 1);
    const int32_t requestType = StateType::FirstRequest + data[1] % kRequestCodes;
    const uint8_t* payload = data + 2;
    const size_t payloadSize = size - 2;

    const kiv::refptr<TranslatorFactory> factory = kiv::makeRef<OrvaneTranslatorFactory>();
    const kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(factory);
    const kiv::refptr<Property> property = map->getProperty("/Fuzz/Value");

    // The payload as the State a peer or a file sets.
    property->applyFilteredChange(stateOf(type, payload, payloadSize), true);
    const kiv::refptr<Translator> translator = property->getTranslator();
    if (!translator)
        return 0;
    readEverything(*translator);

    // The payload as a request against the kind's default State.
    const State initial = factory->defaultState(type);
    const State next = translator->applyRequest(initial.type == type ? initial : translator->stateSnapshot(),
                                                stateOf(requestType, payload, payloadSize));
    if (next.type == type) {
        property->applyFilteredChange(next, true);
        readEverything(*translator);
    }

    // The payload as the JSON form, over the default State.
    if (hasJsonForm(type)) {
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(payload), int(payloadSize)));
        if (document.isObject()) {
            if (initial.type == type)
                property->applyFilteredChange(initial, true);
            translator->fromJson(document.object());
            readEverything(*translator);
        }
    }
    // What the map and the translator queued for later runs now, so that
    // nothing piles up from one input to the next.
    map->processDeferredNotifications();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
