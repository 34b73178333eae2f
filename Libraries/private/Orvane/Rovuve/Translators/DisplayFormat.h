#pragma once

// Display formats of continuous values: printf formats stored in a 32-byte
// field of the State. Controller scripts and linked units can set them, so a
// format is printed only after it has passed isValid(); anything else could
// read arguments that were never passed.
//
// Threads: any. Never allocates beyond the returned text, never throws.

#include <QByteArray>
#include <QString>

namespace DisplayFormat {

// Room for the text; the 32nd byte of the field is its NUL.
constexpr int kFieldBytes = 32;
constexpr int kMaxTextBytes = kFieldBytes - 1;
// Width and precision are kept to two digits so that no format can ask for
// more than a screenful of characters.
constexpr int kMaxNumberDigits = 2;

// True when `text` (without terminator) is at most 31 bytes, holds no NUL, and
// consists of literal text ("%%" allowed) with exactly one floating-point
// conversion (%f %F %e %E %g %G %a %A) that may carry the flags "-+ #0", a
// width and a precision, but no "*" and no length modifier.
bool isValid(const char* text, int length);
inline bool isValid(const QByteArray& text) { return isValid(text.constData(), text.size()); }

// The format held in a 32-byte field: the bytes up to the first NUL. Returns an
// empty array when the field has no NUL or the text fails isValid(), so a
// broken field behaves as "no format".
QByteArray fromField(const char* field, int fieldBytes = kFieldBytes);

// Prints `value` with a validated format, with a full stop as the decimal
// point whatever the process's C locale is. An invalid or empty format gives
// an empty text.
QString print(const QByteArray& format, double value);

} // namespace DisplayFormat
