// The known-device list that ships with the unit: an XML file of "Device"
// entries (below the root) with their "class" and "info" properties, and the
// identity-request messages ("IdRequest", at any depth) controllers are asked
// to answer.
//
// The file is outside input: anything that is not well-formed gives what was
// read before the fault, and nothing in it is trusted beyond its own fields.
// Threads: any; plain values.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A known-device description as the identifier reads it.
struct kivDeviceDescription {
    std::string name;                                                  // "realName"
    std::map<std::string, std::string> attributes;                     // the "info" properties
    std::map<int, std::map<std::string, std::string>> settingsByKind;  // per class flag
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    int classFlags = 0;
    int connectionType = 0; // 1 USB, 2 FireWire, 3 PCI
    bool hasMidiKeyboard = false;
    bool required = true;
};

namespace KnownDevicesFile
{
// Class flags of a "class" element's name (lower-cased, trimmed).
constexpr int kMidiClass = 1;
constexpr int kAudioClass = 2;
constexpr int kAsioClass = 4;

struct Contents
{
    std::vector<kivDeviceDescription> devices;
    std::vector<std::string> identityRequests;
    // Empty when the whole document parsed; else the parser's message with
    // line and column.
    QString error;
};

Contents parse(const QByteArray& xml);
} // namespace KnownDevicesFile
