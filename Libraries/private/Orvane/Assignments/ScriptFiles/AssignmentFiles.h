#pragma once

// Two output steps of the controller scripts: packing display pixels into
// the hex text the scripts send to a controller's screen, and saving a
// controller's device or assignment object as a QML file.
//
// Threads: the painter's and the script thread's; no shared state.

#include "Assignments/ScriptFiles/QmlText.h"

#include <QString>
#include <QUrl>

#include <cstdint>

// One pixel bit into the byte being packed. Seven bits make a byte (bit 7
// stays clear); a complete byte is appended to text as two upper-case hex
// digits and a blank, and accumulator and count start again. A position of
// 32 or more adds nothing.
void packPixelBit(int bit, uint8_t& accumulator, QString& text, uint8_t& count, uint8_t position);

// Writes the object's formatted QML text to the local file of the URL. The
// file is replaced only when the whole text was written; false when it could
// not be.
bool writeQmlFile(const kivAssignments::QmlSourceObject& object, const QUrl& url);
