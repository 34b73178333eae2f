// The script thread of one controller: its own QML engine (no window, no GUI),
// the "Orvane" script root, the controller's device script, and the queue of
// MIDI messages for it.
//
// Threads: the reader thread of the controller's input port calls postMidi,
// which hands the message over through a ring made with the thread, so the
// reader neither allocates nor locks; other threads (a recording played back)
// call queueMidi. The owner (the main thread) calls startAndWait, requestLoad,
// requestSave and stop; every script object lives and runs on this thread and
// never leaves it. Every request is handled after the messages that were
// waiting when it was made.
//
// Loads are requested, never waited for: a script may call back into the main
// thread while it is being created (a custom property, say), and a main thread
// blocked in the load would wait for it forever. The result comes back as
// loadFinished on the owner's thread.
#pragma once

#include "Assignments/AssignmentPaths.h"
#include "Assignments/AssignmentSource.h"
#include "Assignments/Assignments.h"
#include "Assignments/MidiAssignmentItem.h"

#include "Devices/MidiDeviceIdentifier.h"
#include "Devices/MidiMessageRing.h"
#include "Devices/kivMidiDevice.h"

#include "Rovuve/Audio/Host/kivDevice.h"

#include <QPointer>
#include <QSharedPointer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QQmlEngine;
class QSemaphore;

namespace kivAssignments::Midi
{
class DeviceItem;
class ScriptComponent;
class ScriptWorker;

class Thread : public QThread
{
    Q_OBJECT

public:
    struct Setup
    {
        kiv::refptr<StateMap> map;
        QString deviceName;
        QString nodePath;                // "devicePath" of the scripts
        QString inquiryResponse;         // "deviceInquiryResponse"
        QStringList importPaths;         // added after ":/kivAssignments/"
        kiv::refptr<kivMidiOutDevice> out; // may be null
        // The controller, whose outputs the scripts' "Midi" sends to; may be null.
        kiv::refptr<kivIdentifiedMidiDevice> device;
        // The custom properties of the controller's node ("createProperty" of
        // the scripts); called on the script thread. May be empty.
        ScriptRoot::PropertyFactory createCustomProperty;
        // The controller's adapter node, handed to the scripts as the device
        // object's "adapter"; may be null. It outlives the thread.
        QObject* adapter = nullptr;
        // The only folders the scripts' file helpers reach; none when empty.
        QStringList fileFolders;
        // The program that writes the boot environment; empty: the unit's own.
        QString bootEnvironmentTool;
    };

    explicit Thread(Setup setup);
    ~Thread() override;

    // Starts the thread and returns once its engine can take requests.
    void startAndWait();
    // Leaves the event loop, tears the scripts down on their thread and waits
    // for it; a thread that does not end in time is left running rather than
    // destroyed under its scripts. Returns whether it ended.
    bool stop(unsigned long timeoutMs = 10000);

    // READER THREAD (one at a time): queues the message for the scripts, or
    // drops it when the bound of waiting messages or the ring's room is
    // reached. Returns whether it was queued. No allocation, no lock.
    bool postMidi(const kivMidiMessage& message);
    // Any thread but a reader's: the same through the thread's event queue.
    bool queueMidi(const kivMidiMessage& message);
    int pendingMessages() const { return m_gate.pending(); }
    PendingMessageGate& gate() { return m_gate; }

    // The assignment script is kept beside the device script so that a save
    // writes both; an empty URL has none.
    void requestLoad(const QUrl& deviceScript, const QUrl& assignmentScript = {});
    // Writes the scripts last loaded to basePath + "_Device.qml" and
    // basePath + "_Assignments.qml"; queued, never waited for.
    void requestSave(const QString& basePath);
    void requestSend(const kivMidiMessage& message);
    // Queues a call behind everything already queued for the scripts.
    void runOnScriptThread(std::function<void()> call);
    // Build the script's object again from its parsed tree, which may have
    // been edited in place on the script thread. A new device object takes
    // the assignment object with it; neither gets a new soft id.
    void requestDeviceReload();
    void requestAssignmentReload();

    const Setup& setup() const { return m_setup; }
    // The device script's object; only on the script thread, and only until
    // the next load.
    QObject* deviceObject() const;
    // The loaded scripts; only on the script thread; null when not loaded.
    ScriptComponent* deviceScript() const;
    ScriptComponent* assignmentScript() const;

    // The soft id the next device object loaded in this process gets
    // ("_deviceSoftId_" of the scripts); every load takes a new one.
    static int nextDeviceSoftId();

signals:
    void loadFinished(bool ok);
    // After every load or rebuild that made an assignment object.
    void assignmentObjectChanged();
    void deviceObjectChanged();
    // The device script's "deviceInfo" property, on every change and after a load.
    void deviceInfoChanged(QString deviceInfo);
    void saveFinished(bool ok);

protected:
    void run() override;

    // Room for waiting messages: any mix of a thousand short ones and a few
    // SysEx of the longest kind.
    static constexpr size_t kInboxBytes = 256 * 1024;

private:
    // Queues a call to the worker behind the messages waiting in the ring.
    void queue(std::function<void(ScriptWorker*)> call);

    Setup m_setup;
    PendingMessageGate m_gate;
    MidiInbox m_inbox{kInboxBytes};
    std::atomic<bool> m_takesMidi{false};
    QPointer<ScriptWorker> m_worker;
    QSemaphore* m_ready = nullptr;
};

// The MIDI input of one controller: the callback its input ports are started
// with. Reader thread: it only queues, so a slow script never stalls the port.
class ScriptInput : public kivDeviceCallback
{
public:
    explicit ScriptInput(Thread* thread) : m_thread(thread) {}

    void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override {}
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* messages) override;

    // Messages the scripts never saw because too many were waiting.
    uint64_t dropped() const { return m_dropped.load(); }

private:
    Thread* m_thread;
    std::atomic<uint64_t> m_dropped{0};
};

// The thread's own object: everything here runs on the script thread.
class ScriptWorker : public QObject
{
    Q_OBJECT

public:
    ScriptWorker(Thread* thread, QSharedPointer<QQmlEngine> engine, ScriptRoot* root);
    ~ScriptWorker() override;

public slots:
    void s_midi(const kivMidiMessage& message);
    bool loadDevice(const QUrl& url, const QUrl& assignment = {});
    bool saveQml(const QString& basePath);
    void sendMidiMessage(const kivMidiMessage& message);
    // The argument is not read: the scripts are rebuilt from their own trees.
    void s_updateAssignmentComponent(Serializer::Component* component);
    void s_updateDeviceComponent(Serializer::Component* component);

public:
    // Hands a message to the device script's handlers; true when one took it.
    bool dispatch(const kivMidiMessage& message);
    QObject* deviceObject() const;
    ScriptComponent* deviceScript() const { return m_deviceScript.get(); }
    ScriptComponent* assignmentScript() const { return m_assignmentScript.get(); }

private:
    void loadAssignment(const QUrl& url);
    void attachDevice();
    void recreateAssignment();

    Thread* m_thread;
    QSharedPointer<QQmlEngine> m_engine;
    ScriptRoot* m_root;
    std::unique_ptr<ScriptComponent> m_deviceScript;
    std::unique_ptr<ScriptComponent> m_assignmentScript;
    std::unique_ptr<DeviceItem> m_deviceItem;
    QPointer<MidiAssignmentItem> m_assignmentItem;
};
} // namespace kivAssignments::Midi
