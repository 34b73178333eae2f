#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// A MIDI message as one value: copied between the MIDI reader threads, the script
// threads and QML through queued signals. Up to three bytes; SysEx travels elsewhere.
struct kivMidiMessage
{
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int length = 0;
    QString deviceName;
};
Q_DECLARE_METATYPE(kivMidiMessage)

// The result of a MIDI-learn operation, passed through queued signals.
struct LearnResult
{
    QString controlPath;
    kivMidiMessage message;
    bool learned = false;
};
Q_DECLARE_METATYPE(LearnResult)

namespace kivAssignments::Midi
{
// The controller scripts' way out of the program. Any thread.
class ScriptRoot
{
public:
    // What quitting does belongs to the application's script root, which the
    // controller layer cannot see: the application installs it here while it
    // exists (reason as the application's quit-reason number).
    using QuitHandler = void (*)(void* context, int reason, bool force);
    static void setQuitHandler(QuitHandler handler, void* context);
    // Records the reason and asks the application to quit; does nothing while
    // no handler is installed.
    static void quit(int reason, bool force);

    // The process's exit code stored by a script before it quits; 0 until one does.
    static void setExitCode(int code);
    static int exitCode();
};
} // namespace kivAssignments::Midi

// The compiled-in resource trees of the assignment language (":/kivAssignments/")
// and of the control-surface modules (":/ControlSurfaceModules/"). They live in a
// static library, so program entry registers them explicitly.
void registerAssignmentResources();
void registerControlSurfaceResources();
