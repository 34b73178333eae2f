#include "Assignments/MidiAssignmentItem.h"

#include <algorithm>
#include <optional>

namespace kivAssignments::Midi
{
namespace
{
constexpr uint8_t kEvery = 255;

std::optional<int> intProperty(QObject* object, const char* name)
{
    const QVariant value = object->property(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!value.isValid() || !ok)
        return std::nullopt;
    return number;
}

QMetaMethod findMethod(QObject* object, const char* signature)
{
    const int index = object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    return index < 0 ? QMetaMethod() : object->metaObject()->method(index);
}
} // namespace

MidiAssignmentItem::MidiAssignmentItem(QQuickItem* parent) : QQuickItem(parent) {}

MidiAssignmentItem::~MidiAssignmentItem()
{
    for (const auto& c : m_connections)
        QObject::disconnect(c);
}

void MidiAssignmentItem::itemChange(ItemChange change, const ItemChangeData& data)
{
    m_rebuild = true;
    QQuickItem::itemChange(change, data);
}

void MidiAssignmentItem::rebuild()
{
    m_rebuild = false;
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    m_handlers.clear();
    collect(this);
    // Specific channels first, and among them the simple assignments.
    auto rank = [](const Handler& h) { return h.channel == kEvery ? 2 : (h.simple ? 0 : 1); };
    std::stable_sort(m_handlers.begin(), m_handlers.end(),
                     [&](const Handler& a, const Handler& b) { return rank(a) < rank(b); });
}

void MidiAssignmentItem::collect(QQuickItem* item)
{
    for (QQuickItem* child : item->childItems()) {
        m_connections.push_back(
            QObject::connect(child, &QQuickItem::childrenChanged, this, [this] { m_rebuild = true; }));
        const auto type = intProperty(child, "type");
        if (!type) {
            collect(child);
            continue;
        }
        const auto channel = intProperty(child, "channel");
        if (!channel)
            continue;
        Handler h;
        h.target = child;
        h.type = uint8_t(*type);
        h.channel = uint8_t(*channel);
        h.simple = child->property("isSimpleAssignment").toBool();
        h.normalize = child->property("normalizeValue").toBool();
        if (h.type == 1) {
            const auto note = intProperty(child, "note");
            if (!note)
                continue;
            h.index = uint8_t(*note);
            h.method = findMethod(child, "onNote(QVariant,QVariant,QVariant)");
        } else if (h.type & 2) {
            const auto cc = intProperty(child, "cc");
            if (!cc)
                continue;
            h.index = uint8_t(*cc);
            if (h.type == 6) {
                const auto lsb = intProperty(child, "lsbcc");
                if (!lsb)
                    continue;
                h.lsbController = uint8_t(*lsb);
            }
            h.method = findMethod(child, "onCC(QVariant,QVariant,QVariant)");
        }
        m_handlers.push_back(h);
    }
}

void MidiAssignmentItem::midiIn(const kivMidiMessage& m)
{
    if (m_rebuild)
        rebuild();
    if (m.bytes.empty())
        return;
    auto byte = [&m](size_t i) { return i < m.bytes.size() ? m.bytes[i] : uint8_t(0); };
    const uint8_t status = byte(0);
    const uint8_t channel = status & 0x0F;
    const bool isNote = status >= 0x80 && status <= 0x9F;
    const bool isCc = (status & 0xF0) == 0xB0;
    if (!isNote && !isCc)
        return;
    for (Handler& h : m_handlers) {
        if (h.channel != channel && h.channel != kEvery)
            continue;
        int value = 0;
        int fullScale = 127;
        if (isNote) {
            if (h.type != 1 || (h.index != kEvery && h.index != byte(1)))
                continue;
            value = (status & 0xF0) == 0x90 ? byte(2) : 0;
        } else {
            if (h.type == 1)
                continue;
            if (h.type == 6 && byte(1) == h.lsbController) {
                value = byte(2) + (h.lastMsb << 7);
                fullScale = 16383;
            } else {
                if (h.index != kEvery && h.index != byte(1))
                    continue;
                if (h.type == 6) {
                    h.lastMsb = byte(2) & 0x7F;
                    continue;
                }
                value = byte(2);
            }
        }
        QObject* target = h.target.data();
        if (!target || !h.method.isValid())
            continue;
        const QVariant v = h.normalize ? QVariant(float(value) / float(fullScale)) : QVariant(uint(value));
        QVariant result;
        h.method.invoke(target, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, QVariant(uint(channel))),
                        Q_ARG(QVariant, v), Q_ARG(QVariant, QVariant(m.timestamp)));
        if (h.simple && target->property("enabled").toBool())
            break;
    }
}
} // namespace kivAssignments::Midi
