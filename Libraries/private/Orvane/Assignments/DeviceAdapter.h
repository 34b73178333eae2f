// One attached controller inside the application: the state node
// "/Client/Assignments/<device>" through which the user interface loads,
// saves and resets the controller's scripts, reads its MIDI log and device
// information and sends it raw MIDI; the MIDI input callback of its ports,
// which hands every message to the script thread and the log; and the maker of
// the scripts' custom properties.
//
// Threads: built, observed and torn down on the main thread. processMidi runs
// on the input port's reader thread and only hands the message on, to the
// script thread and the log, through rings made with the adapter: the reader
// neither allocates nor locks (unless a recording is being made). Messages of
// any other thread (a recording played back) are queued. No property handler
// ever waits for the script thread, and a script waiting for a custom property
// gives up when its thread is asked to stop, so the two threads never wait for
// each other.
// Ownership: kiv::refcounted like every state node; it owns its script thread,
// its log and the thread adapter. The device is held for the adapter's life.
#pragma once

#include "Assignments/AssignmentPaths.h"
#include "Assignments/MidiLog.h"
#include "Assignments/RecordAndPlayback.h"
#include "Assignments/ScriptThread.h"

#include "Devices/MidiDeviceIdentifier.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace kivAssignments::Midi
{
class DeviceAdapter;

// The main-thread receiver of the script thread's signals.
class ThreadAdapter : public QObject
{
    Q_OBJECT

public:
    explicit ThreadAdapter(DeviceAdapter* adapter) : m_adapter(adapter) {}

public slots:
    void onDeviceObjectChanged() {}
    void onAssignmentObjectChanged() {}
    void onDeviceInfoChanged(QString deviceInfo);

private:
    DeviceAdapter* m_adapter;
};

class DeviceAdapter : public QObject, public StateNode, public kivDeviceCallback
{
    Q_OBJECT

public:
    // The node is named after the device, cleaned to be one path element.
    DeviceAdapter(kiv::refptr<kivIdentifiedMidiDevice> device, AssignmentFolders folders, StateNode* parent,
                  const QString& deviceName, kiv::refptr<StateMap> map, int registration = kRegisterWithParent);
    ~DeviceAdapter() override;

    // Takes the controller's script thread, starts it and loads the
    // controller's scripts (user folder included).
    void attachThread(std::unique_ptr<Thread> thread);
    // The same with the thread this adapter's controller is given by the
    // runtime: its scripts write under this node, send to the first output
    // port and make their custom properties here.
    void startScriptThread(const QStringList& importPaths);

    // What "Load" and "Reset" do, queued to the script thread and never waited
    // for. Load is false when the value is refused (another file name, or a
    // file outside the assignment folders); both are false without a thread.
    bool load(const QString& value);
    bool reset();
    Thread* scriptThread() const { return m_thread.get(); }

    const QString& deviceName() const { return m_deviceName; }
    const kiv::refptr<kivIdentifiedMidiDevice>& device() const { return m_device; }
    QString assignmentBaseName() const;
    QUrl deviceFileUrl(bool useUserFolder) const;
    QUrl assignmentFileUrl(bool useUserFolder) const;

    // kivDeviceCallback: the input's reader thread (and the recorder's playback).
    void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override {}
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* messages) override;
    // Messages the log can hold while the main thread is busy.
    static constexpr size_t kLogInboxBytes = 128 * 1024;
    // Messages the scripts never saw because too many were waiting.
    uint64_t droppedForScripts() const { return m_dropped.load(); }

    // A custom property "<node>/Custom/<name>" of the given type code, reset
    // to the type's default; null for a name with "/" or an existing property
    // of another type. Any thread: the work is done on the adapter's thread.
    // A caller on another thread gives up (null) when its thread is asked to
    // stop while it waits.
    kiv::refptr<Property> createCustomProperty(const QString& name, int type);

    void stateChanged(Property* property) override;
    void detach(bool recursive) override;
    // Closes the ports, saves the scripts to the user folder when there is
    // one and stops the script thread.
    void shutdown();

    MidiLog& log() { return *m_log; }
    RecordAndPlayback* recorder() { return m_recorder.get(); }
    void writeDeviceInfo(const QString& info);

    using StateNode::createProperty;

signals:
    // After a "Load" or "Reset" has been carried out by the script thread.
    void loadFinished(bool ok);

private:
    kiv::refptr<Property> makeCustomProperty(const QString& name, int type);
    void setString(const kiv::refptr<Property>& property, const QString& text);
    void setOff(const kiv::refptr<Property>& property);
    static QString stringOf(Property* property);
    static bool isOn(Property* property);

    kiv::refptr<kivIdentifiedMidiDevice> m_device;
    // The input whose reader thread uses the rings; compared, never used.
    const kivDevice* m_readerInput = nullptr;
    AssignmentFolders m_folders;
    QString m_deviceName;
    std::unique_ptr<ThreadAdapter> m_threadAdapter;
    std::unique_ptr<MidiLog> m_log;
    MidiInbox m_logInbox{kLogInboxBytes};
    std::unique_ptr<RecordAndPlayback> m_recorder;
    std::unique_ptr<Thread> m_thread;
    std::atomic<Thread*> m_liveThread{nullptr};
    std::atomic<bool> m_logEnabled{true};
    std::atomic<uint64_t> m_dropped{0};

    kiv::refptr<Property> m_reset, m_load, m_save, m_midiLog, m_enableMidiLog, m_clearMidiLog, m_sendMessage,
        m_deviceInfo, m_deviceNameProperty, m_recordAndPlayback;
};
} // namespace kivAssignments::Midi
