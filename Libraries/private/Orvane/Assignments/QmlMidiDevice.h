// "Midi" of a controller's scripts: each send builds one MIDI message and
// hands it to every live output port of the controller.
//
// Threads: made, used and deleted on the controller's script thread. The
// device's port list is fixed for the device's life; each port is held while
// it sends.
#pragma once

#include "Devices/MidiDeviceIdentifier.h"
#include "Devices/kivMidiDevice.h"

#include <QByteArrayList>
#include <QObject>

#include <vector>

namespace kivAssignments::Midi
{
class QmlMidiDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit QmlMidiDevice(QObject* parent = nullptr) : QObject(parent) {}
    // `fallback`: the output used when the device lists none (a test's port).
    QmlMidiDevice(kiv::refptr<kivIdentifiedMidiDevice> device, kiv::refptr<kivMidiOutDevice> fallback,
                  QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The 14-bit pitch-bend value of a position from 0.0 to 1.0.
    static int pitchValue(float position);

public slots:
    void sendControlChange(int channel, int ccIndex, int value);
    void sendNoteOn(int channel, int noteIndex, int velocity);
    void sendNoteOff(int channel, int noteIndex);
    virtual void sendPitch(int channel, float position);
    virtual void sendAftertouch(int channel, int noteIndex, int aftertouch);
    virtual void sendProgram(int channel, int prg);
    virtual void sendSysEx(QString message);
    virtual void sendByteArrays(QByteArrayList byteArrays);

signals:
    void enabledChanged(bool enabled);

private:
    void send(const std::vector<uint8_t>& bytes);

    kiv::refptr<kivIdentifiedMidiDevice> m_device;
    kiv::refptr<kivMidiOutDevice> m_fallback;
    bool m_enabled = true;
};
} // namespace kivAssignments::Midi
