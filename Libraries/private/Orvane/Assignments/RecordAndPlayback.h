// The recorder of one controller: its incoming MIDI with the time each
// message arrived goes to a record file, and the file plays back into the
// controller's input as if the controller sent it again, in an endless loop,
// so that assignments can be tried without the hardware.
//
// Record file: big-endian records to the end of the file, each the signed
// 64-bit milliseconds since the start of the recording, the unsigned 32-bit
// byte count and the message's bytes.
//
// Threads: stop, startRecording and startPlayback on the owner's thread;
// recordMessages on the input's reader thread; the playback loop on this
// thread, which calls the callback. The lock guards the state and the file;
// stop waits for the playback while holding it, so the loop never takes it.
// Only one recorder at a time records into one file: a second is refused.
#pragma once

#include "Devices/kivMidiMessage.h"
#include "Rovuve/Audio/Host/kivDevice.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

namespace kivAssignments::Midi
{
// One record of a record file, or nothing at its end or at a record that is
// cut short or longer than any message (a damaged file).
struct MidiRecord
{
    int64_t timeMs = 0;
    std::vector<uint8_t> bytes;
};
std::optional<MidiRecord> readMidiRecord(QDataStream& in);

class RecordAndPlayback : public QThread
{
public:
    enum State : int { Stopped = 0, Recording = 1, Playing = 2 };
    // Longer records are taken for damage rather than allocated.
    static constexpr uint32_t kMaxRecordBytes = 65536;

    RecordAndPlayback(kivDeviceCallback* callback, QString filePath);
    ~RecordAndPlayback() override;

    void stop();
    // Each only from Stopped; false when the file cannot be opened (or is
    // being recorded by another recorder).
    bool startRecording();
    bool startPlayback();
    int state() const { return m_state.load(); }

    // Reader thread: appends the messages while recording.
    void recordMessages(int32_t count, const kivMidiMessage* messages);

protected:
    void run() override;

private:
    void stopLocked();

    kivDeviceCallback* m_callback;
    std::atomic<int> m_state{Stopped};
    QFile m_file;
    QElapsedTimer m_timer;
    std::mutex m_lock;
    bool m_claimedFile = false;
};
} // namespace kivAssignments::Midi
