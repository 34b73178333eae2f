#include "Assignments/QmlMidiDevice.h"

namespace kivAssignments::Midi
{
namespace
{
uint8_t low(int value)
{
    return uint8_t(value & 0xFF);
}
} // namespace

QmlMidiDevice::QmlMidiDevice(kiv::refptr<kivIdentifiedMidiDevice> device, kiv::refptr<kivMidiOutDevice> fallback,
                             QObject* parent)
    : QObject(parent), m_device(std::move(device)), m_fallback(std::move(fallback))
{
}

void QmlMidiDevice::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

int QmlMidiDevice::pitchValue(float position)
{
    return int(position * 16383.0f + 0.5f);
}

void QmlMidiDevice::send(const std::vector<uint8_t>& bytes)
{
    if (!m_enabled)
        return;
    if (!m_device || m_device->outputs.empty()) {
        if (m_fallback)
            m_fallback->sendMessage(bytes);
        return;
    }
    for (const auto& port : m_device->outputs)
        if (kiv::refptr<kivMidiOutDevice> out = port ? port->device() : kiv::refptr<kivMidiOutDevice>())
            out->sendMessage(bytes);
}

void QmlMidiDevice::sendControlChange(int channel, int ccIndex, int value)
{
    send({low(0xB0 | channel), low(ccIndex), low(value)});
}

void QmlMidiDevice::sendNoteOn(int channel, int noteIndex, int velocity)
{
    send({low(0x90 | channel), low(noteIndex), low(velocity)});
}

void QmlMidiDevice::sendNoteOff(int channel, int noteIndex)
{
    send({low(0x80 | channel), low(noteIndex), 0});
}

void QmlMidiDevice::sendPitch(int channel, float position)
{
    const int v = pitchValue(position);
    send({low(0xE0 | channel), uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)});
}

void QmlMidiDevice::sendAftertouch(int channel, int noteIndex, int aftertouch)
{
    send({low(0xA0 | channel), uint8_t(noteIndex & 0x7F), uint8_t(aftertouch & 0x7F)});
}

void QmlMidiDevice::sendProgram(int channel, int prg)
{
    send({low(0xC0 | channel), uint8_t(prg & 0x7F)});
}

void QmlMidiDevice::sendSysEx(QString message)
{
    const std::vector<uint8_t> bytes = parseSysExText(message.trimmed().toStdString());
    if (!bytes.empty())
        send(bytes);
}

void QmlMidiDevice::sendByteArrays(QByteArrayList byteArrays)
{
    for (const QByteArray& array : byteArrays)
        send(std::vector<uint8_t>(array.begin(), array.end()));
}
} // namespace kivAssignments::Midi
