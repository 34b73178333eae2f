// What the shell reads from outside: a firmware package's "firmware.json"
// (from the internal drive), a controller's identity reply (from the MIDI
// port), the listings of dfu-util and fw_printenv and the process status
// text. The first byte picks the reader; the rest is its input.
#include "Orvane/MidiDeviceControl.h"
#include "Orvane/OrvaneClient.h"
#include "Orvane/UnitCommands.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 2), int(size - 2));
    switch (data[0] % 5) {
    case 0: {
        static QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("firmware.json")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(input);
        file.close();
        FirmwareInfo info;
        if (readFirmwareInfo(info, folder.path()))
            firmwareVersionNumber(info.minVersion);
        break;
    }
    case 1: {
        kivIdentifiedDevice device;
        device.attributes["InquiryResponse"] = input.toStdString();
        if (data[1] & 1)
            device.attributes["RbinVersionFormat"] = "";
        inquiryFirmwareVersion(device, data[1] >> 1);
        inquirySerialNumber(device);
        break;
    }
    case 2:
        dfuListingShowsDevice(input);
        break;
    case 3:
        UnitCommands::serialFromPrintenvOutput(input);
        break;
    default: {
        QByteArray bytes = input;
        QBuffer status(&bytes);
        status.open(QIODevice::ReadOnly);
        OrvaneClient::memoryFigureFromStatus(status);
        firmwareVersionNumber(QString::fromUtf8(input));
        break;
    }
    }
    return 0;
}
