// Where the device host reads the known-device descriptions from.
//
// The unit serves them below "vfs:/Devices/": one list per product, and one
// every product falls back to. Here the "vfs:" files ship in the program's
// resources, so a "vfs:" path is the resource of the same path.
// Threads: any; it only opens files to see whether they can be read.
#pragma once

#include <QString>

namespace KnownDeviceList
{
// The file QFile opens for a "vfs:" path (":/Devices/x" for "vfs:/Devices/x");
// any other path stays as it is.
QString localFile(const QString& path);

// "vfs:/Devices/<product>/KnownDevices.xml", or "vfs:/Devices/KnownDevices.xml"
// when the first cannot be opened and the second can, else the first; as the
// file QFile opens. A product code that is not a plain folder name (a path
// separator, "..") has no list of its own.
QString locate(const QString& productCode);
} // namespace KnownDeviceList
