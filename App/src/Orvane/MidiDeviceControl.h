#pragma once

#include "Devices/MidiDeviceIdentifier.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// The parsed "firmware.json" of one controller's firmware package (the
// folder named after the controller under the firmware root). The program
// uses the version, the minimum version and the serial fields; the others are
// only validated, for the updater that runs after the program quit.
struct FirmwareInfo
{
    enum Type { Unset = -1, Dfu = 0, Bin = 1, Rbin = 2 };

    QString version;
    QString filePath;
    int type = Unset;
    QStringList altNames;
    QString stopCommand;
    QString minVersion;
    QStringList startSysex;
    QString deviceToFlash;
    bool writeSerial = false;
    QString serialSysexStart;
};

// true when the folder holds a complete, valid package; each refusal is
// logged with its reason.
bool readFirmwareInfo(FirmwareInfo& info, const QString& folder);
// "major.minor" read as hexadecimal parts: major + "0.<minor in decimal>"
// (1.10 gives 1.16, 3.0A gives 3.1); 0 for text that is not a number.
float firmwareVersionNumber(const QString& version);
// The firmware version in a controller's identity reply (four bytes from
// position on); empty when the reply is missing or malformed.
QString inquiryFirmwareVersion(const kivIdentifiedDevice& device, int position);
// The serial number a controller reports in its identity reply (bytes 20 to
// 34, up to the first zero byte); empty without a usable reply.
QString inquirySerialNumber(const kivIdentifiedDevice& device);
// Whether a listing of "dfu-util -l" names a device in DFU mode: a line that
// starts with "Found DFU:" and gives its alt setting, name and serial.
bool dfuListingShowsDevice(const QByteArray& listing);

// Keeps the firmware of the unit's controllers in step with the packages on
// the internal drive, under "/Client/MidiDeviceControl". At start it asks
// dfu-util whether a controller waits in DFU mode, reads the firmware version
// of every identified known controller and, when a package differs, ends the
// program with the quit reason UpdateFirmware (the updater runs after the
// quit). For up-to-date controllers with "write-serial" it keeps the unit's
// boot-environment serial number and the controller's equal: a valid
// controller serial wins and is written to "serial#"; only a controller
// without one is sent the unit's. Controllers still missing after three
// minutes are published in "MissingDeviceList".
//
// Main thread; made by the client and owned by it. The tools run through
// UnitCommands: with argument lists and time limits.
class MidiDeviceControl : public QObject, public StateNode
{
    Q_OBJECT

public:
    static constexpr int kMissingDeviceTimeoutMs = 180000;
    static constexpr int kQuitRepeatMs = 200;
    static constexpr int kVersionPosition = 11;

    // identifier may be null (no MIDI layer): then nothing is identified.
    // knownDevices: the known-device descriptions; those with the MIDI class
    // are expected.
    MidiDeviceControl(StateNode* parent, MidiDeviceIdentifier* identifier,
                      const std::vector<kivDeviceDescription>& knownDevices, const QString& firmwareRoot);
    ~MidiDeviceControl() override;

    void checkDevices();
    bool needsFirmwareUpdate(const QString& deviceName, const QString& deviceVersion) const;
    void populateMissingDeviceListProperty() const;
    bool isValidSerial(const QString& serial) const;
    void writeSerialToDevice(const QString& serial) const;
    void writeSerialToStm(const QString& serial, const kivIdentifiedMidiDevice& device, const FirmwareInfo& info) const;

    void stateChanged(Property* property) override;

    const QString& firmwareRoot() const { return m_firmwareRoot; }
    MidiDeviceIdentifier* identifier() const { return m_identifier; }
    // The names of the expected controllers that have not shown up yet.
    QStringList expectedDeviceNames() const;
    // The firmware version last read from the named controller; empty when
    // it has not been found.
    QString deviceVersion(const QString& deviceName) const;

public slots:
    void timeOut();
    void quitAndStartFirmwareUpdate();

private:
    // Whether dfu-util lists a controller in DFU mode.
    static bool dfuDeviceWaiting();
    void synchroniseSerial(const kivIdentifiedMidiDevice& device, const FirmwareInfo& info);
    static void closePorts(const kivIdentifiedMidiDevice& device);

    kiv::refptr<Property> m_missingDevices;
    kiv::refptr<Property> m_startFirmwareUpdate;
    kiv::refptr<Property> m_deviceSerialNumber;
    kiv::refptr<Property> m_stmSerialNumber;
    std::vector<kivDeviceDescription> m_expectedDevices;
    MidiDeviceIdentifier* m_identifier;
    QString m_firmwareRoot;
};
