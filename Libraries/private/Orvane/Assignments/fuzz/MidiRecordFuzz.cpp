// Record files lie on the drive between recording and playback: the reader
// must take a cut or damaged file and never allocate past its bound.
#include "Assignments/RecordAndPlayback.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    while (auto record = kivAssignments::Midi::readMidiRecord(in))
        if (record->bytes.size() > kivAssignments::Midi::RecordAndPlayback::kMaxRecordBytes)
            __builtin_trap();
    return 0;
}
