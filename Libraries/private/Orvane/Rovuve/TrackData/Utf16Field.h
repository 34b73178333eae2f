// Reads a UTF-16 text field of a given byte length from a file that a
// DJ-library import parses. Any thread; the caller owns the device.
#pragma once

#include <QString>

class QIODevice;

// swap: the field is big-endian. A field that claims more bytes than the
// device still holds is read as far as the device goes, so a hostile length
// never makes a buffer of its own size.
QString readUtf16Field(QIODevice& device, int byteCount, bool swap);
