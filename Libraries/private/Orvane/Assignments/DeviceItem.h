// The device script's object as the script thread sees it: which of the four
// MIDI handlers it has, and its "deviceInfo" text.
//
// Threads: made, used and destroyed on the script thread, beside its object.
#pragma once

#include "Devices/kivMidiMessage.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>

namespace kivAssignments::Midi
{
class DeviceItem : public QObject
{
    Q_OBJECT

public:
    explicit DeviceItem(QObject* device);

    // Hands the message to the first handler that fits it; true when that
    // handler returned true. A message no handler fits is not handled.
    bool dispatch(const kivMidiMessage& message);
    QObject* device() const { return m_device.data(); }

signals:
    void deviceInfoChanged(QString deviceInfo);

public slots:
    void onDeviceInfoChanged();

private:
    QPointer<QObject> m_device;
    QMetaMethod m_note, m_cc, m_pitchBend, m_sysEx;
    QMetaProperty m_deviceInfo;
};
} // namespace kivAssignments::Midi
