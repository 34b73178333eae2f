// Where a controller's scripts come from and where they may go: the search of
// the user and preset folders, the "Load" and "Save" requests of the user
// interface, the raw "SendMessage" text, and the bound on messages waiting for
// a script thread.
//
// "Load" and "Save" values come from the user interface and, through the state
// map, from linked units: they are confined to the assignment folders, and
// device names (which come from the controller itself) are cleaned before they
// become file names, so neither can reach a file elsewhere.
//
// Threads: the path functions touch only the file system and run on any
// thread; the gate is lock-free and shared by one reader thread and one script
// thread.
#pragma once

#include "Devices/kivMidiMessage.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivAssignments::Midi
{
inline const QString kDeviceFileSuffix = QStringLiteral("_Device.qml");
inline const QString kAssignmentFileSuffix = QStringLiteral("_Assignments.qml");
inline const QString kDefaultDeviceFile = QStringLiteral("DefaultDevice.qml");
inline const QString kDefaultAssignmentFile = QStringLiteral("DefaultAssignment.qml");
inline const QString kBuiltInScriptsUrl = QStringLiteral("qrc:/kivAssignments/");

struct AssignmentFolders
{
    QString user; // empty: the working directory
    QStringList presets;
    // Where a controller's MIDI is recorded and played back from; empty: no recorder.
    QString recordFile;

    // Whether `path` names a file directly or further below one of the folders.
    bool contains(const QString& path) const;
    // The folders the controller's scripts may read and write with their file
    // helpers: the ones named, never the working directory in place of an
    // unnamed user folder.
    QStringList scriptFileFolders() const;
};

// A device name fit to be part of a file name: blanks, path separators and
// ".." become "_", control characters go.
QString cleanDeviceFileName(const QString& name);

// "AssignmentFileName" from the device's information when present, else the
// device name; cleaned as above.
QString assignmentBaseName(const std::map<std::string, std::string>& info, const QString& deviceName);

// The newest of the file in the user folder (when `useUserFolder`) and in every
// preset folder; the first found wins among equal times; the built-in default
// when it is nowhere.
QUrl findScriptFile(const AssignmentFolders& folders, const QString& fileName, const QString& defaultName,
                    bool useUserFolder);

struct ScriptUrls
{
    QUrl assignment;
    QUrl device;
};
// The device's own pair of scripts, as the search finds them.
ScriptUrls findScripts(const AssignmentFolders& folders, const QString& baseName, bool useUserFolder);

// A "Load" value: the path of an assignment or device file. The pair of files
// with its base; a partner that does not exist comes from the device's own
// search. Nothing for another file name, or for a file outside the folders.
std::optional<ScriptUrls> resolveLoad(const AssignmentFolders& folders, const QString& value,
                                      const QString& deviceBaseName);

// A "Save" value: the base path (folder, "/", name) both files are written
// under. Nothing when the folder lies outside the assignment folders or the
// name is empty.
std::optional<QString> resolveSaveBase(const AssignmentFolders& folders, const QString& value);

// A "SendMessage" text: blank-separated hex numbers of at most 16 bits, with or
// without "0x", each giving its low byte. Nothing when a token is not such a
// number or there is none.
std::optional<std::vector<uint8_t>> parseSendMessageText(const QString& text);

// The bound on messages waiting for one script thread. The reader thread
// enters before queueing; the script thread leaves after each message.
class PendingMessageGate
{
public:
    static constexpr int kMaxWaiting = 1001;

    bool tryEnter()
    {
        if (m_pending.fetch_add(1) < kMaxWaiting)
            return true;
        m_pending.fetch_sub(1);
        return false;
    }
    void leave() { m_pending.fetch_sub(1); }
    int pending() const { return m_pending.load(); }

private:
    std::atomic<int> m_pending{0};
};
} // namespace kivAssignments::Midi
