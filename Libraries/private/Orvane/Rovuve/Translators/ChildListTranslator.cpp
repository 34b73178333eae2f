#include "Rovuve/Translators/ChildListTranslator.h"

#include "Rovuve/StateMap/ChildListPayload.h"
#include "Rovuve/StateMap/StateMapLogging.h"

#include <cstring>

namespace {

constexpr char kChildListKind[] = "ChildList";

} // namespace

ChildListTranslator::ChildListTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

ChildListTranslator::~ChildListTranslator() = default;

int ChildListTranslator::numChildren()
{
    const State list = stateSnapshot();
    if (list.type != StateType::ChildList) {
        reportWrongType(kChildListKind);
        return -1;
    }
    return ChildListPayload::count(list);
}

QByteArray ChildListTranslator::childName(int index)
{
    const State list = stateSnapshot();
    if (list.type != StateType::ChildList) {
        reportWrongType(kChildListKind);
        return QByteArray("");
    }
    const std::vector<ChildListPayload::Entry> entries = ChildListPayload::entries(list);
    if (index < 0 || size_t(index) >= entries.size())
        return QByteArray();
    return QByteArray(entries[size_t(index)].name ? entries[size_t(index)].name : "");
}

QStringList ChildListTranslator::childNames()
{
    const State list = stateSnapshot();
    if (list.type != StateType::ChildList) {
        reportWrongType(kChildListKind);
        return QStringList();
    }
    return ChildListPayload::names(list);
}

void ChildListTranslator::addChild(const char* name, const char* type)
{
    sendRequest(ChildListPayload::makeAddRequest(name, type));
    emit numChildrenChanged();
}

void ChildListTranslator::removeChild(const char* name)
{
    if (!name)
        return;
    const State list = stateSnapshot();
    if (list.type != StateType::ChildList) {
        reportWrongType(kChildListKind);
        return;
    }
    const std::vector<ChildListPayload::Entry> entries = ChildListPayload::entries(list);
    int removed = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].name || std::strcmp(entries[i].name, name) != 0)
            continue;
        // Indexes refer to the list as it was when this call started; each
        // earlier removal has moved the later entries one place forward.
        sendRequest(ChildListPayload::makeRemoveRequest(int32_t(i) - removed));
        ++removed;
        emit numChildrenChanged();
        emit childRemoved(QString::fromUtf8(name));
    }
}

void ChildListTranslator::removeChild(QString name)
{
    const QByteArray utf8 = name.toUtf8();
    removeChild(utf8.constData());
}

State ChildListTranslator::applyRequest(const State& current, const State& request)
{
    if (current.type != StateType::ChildList) {
        reportWrongType(kChildListKind);
        return State();
    }
    return ChildListPayload::applyRequest(current, request);
}

void ChildListTranslator::emitStateChanged()
{
    emit numChildrenChanged();
    Translator::emitStateChanged();
}

void ChildListTranslator::toJson(QJsonObject&, State)
{
    qFatal("ChildListTranslator::toJson(...)  should never be called");
}

void ChildListTranslator::fromJson(QJsonObject)
{
    qFatal("ChildListTranslator::fromJson(...)  should never be called");
}
