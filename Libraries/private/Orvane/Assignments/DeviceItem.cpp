#include "Assignments/DeviceItem.h"

#include "Devices/kivMidiMessage.h"

namespace kivAssignments::Midi
{
namespace
{
QMetaMethod findMethod(const QObject* object, const char* signature)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}

bool callHandler(QObject* object, const QMetaMethod& method, QVariant a, QVariant b = {}, QVariant c = {},
                 QVariant d = {})
{
    QVariant result;
    bool invoked = false;
    switch (method.parameterCount()) {
    case 1:
        invoked = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        break;
    case 3:
        invoked = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                Q_ARG(QVariant, b), Q_ARG(QVariant, c));
        break;
    case 4:
        invoked = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                Q_ARG(QVariant, b), Q_ARG(QVariant, c), Q_ARG(QVariant, d));
        break;
    default:
        break;
    }
    return invoked && result.toBool();
}
} // namespace

DeviceItem::DeviceItem(QObject* device) : m_device(device)
{
    if (!device)
        return;
    m_note = findMethod(device, "note(QVariant,QVariant,QVariant,QVariant)");
    m_cc = findMethod(device, "cc(QVariant,QVariant,QVariant,QVariant)");
    m_pitchBend = findMethod(device, "pitchBend(QVariant,QVariant,QVariant)");
    m_sysEx = findMethod(device, "sysEx(QVariant)");
    const QMetaObject* meta = device->metaObject();
    const int info = meta->indexOfProperty("deviceInfo");
    if (info < 0)
        return;
    m_deviceInfo = meta->property(info);
    if (m_deviceInfo.hasNotifySignal())
        connect(device, m_deviceInfo.notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("onDeviceInfoChanged()")));
}

void DeviceItem::onDeviceInfoChanged()
{
    if (m_device && m_deviceInfo.isReadable())
        emit deviceInfoChanged(m_deviceInfo.read(m_device.data()).toString());
}

bool DeviceItem::dispatch(const kivMidiMessage& m)
{
    QObject* device = m_device.data();
    if (!device || m.bytes.empty())
        return false;
    auto byte = [&m](size_t i) { return i < m.bytes.size() ? int(m.bytes[i]) : 0; };
    const int status = byte(0);
    const int channel = status & 0x0F;
    const double time = m.timestamp;
    if (m_note.isValid() && (m.isNoteOn() || m.isNoteOff()))
        return callHandler(device, m_note, time, channel, byte(1), byte(2));
    if (m_cc.isValid() && m.isControlChange())
        return callHandler(device, m_cc, time, channel, byte(1), byte(2));
    if (m_pitchBend.isValid() && (status & 0xF0) == 0xE0) {
        const float value = float(((byte(2) << 7) & 0x3F80) | (byte(1) & 0x7F)) / 16383.0f;
        return callHandler(device, m_pitchBend, time, channel, value);
    }
    if (m_sysEx.isValid() && status == kivMidi::kSysExStart)
        return callHandler(device, m_sysEx, QString::fromStdString(midiBytesToHexText(m)));
    return false;
}
} // namespace kivAssignments::Midi
