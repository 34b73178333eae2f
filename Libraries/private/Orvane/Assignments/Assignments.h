#pragma once

#include "Assignments/QuitReasons.h"

#include "Devices/kivMidiMessage.h"
#include "Rovuve/StateMap/StateMap.h"

#include <QColor>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector3D>

#include <array>
#include <cstdint>
#include <functional>

class Property;
class QObjProperty;
class QThreadAwareProperty;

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
// The "Orvane" object of one controller's scripts, living on its script thread:
// the scripts reach the state map only through the handles it hands out, the
// file system only through its file helpers, and the program's end through
// its quit slots.
//
// Scripts come from assignment files on drives, so every file helper stays
// inside the folders it is given (plus the program's read-only resources for
// reading); anything else is refused with one log line and answered as a
// missing file. The boot environment is written through a program started
// with an argument list, never a shell, and only with a serial of plain
// characters.
//
// Threads: created by the script thread before any script is loaded, used
// only there, destroyed there after the scripts' objects are gone. Owner: the
// script thread, never QML; the handles and position items it makes are its
// own and go with it.
class ScriptRoot : public QObject
{
    Q_OBJECT

public:
    ScriptRoot(kiv::refptr<StateMap> map, QString nodePath, QObject* parent = nullptr);
    ~ScriptRoot() override;

    // A property of the controller's own, made by its device adapter; null
    // when the name is refused or the type conflicts.
    using PropertyFactory = std::function<kiv::refptr<Property>(const QString& name, int type)>;
    void setPropertyFactory(PropertyFactory factory) { m_propertyFactory = std::move(factory); }
    // The folders the file helpers may reach (further below them too); none
    // by default, which leaves only the resources readable.
    void setFileFolders(const QStringList& folders) { m_fileFolders = folders; }
    const QStringList& fileFolders() const { return m_fileFolders; }
    // The program that writes the boot environment ("fw_setenv" on the unit).
    void setBootEnvironmentTool(const QString& program) { m_bootEnvironmentTool = program; }

    const QString& nodePath() const { return m_nodePath; }
    // The cached handle of a property, made on first use.
    QThreadAwareProperty* threadAwareProperty(Property* property);

public slots:
    // Truncates or creates the file; a refused or failed write is silent to the script.
    void writeToFile(const QString& filename, const QString& content);
    // The text up to the first zero byte, or "Couldn't find " and the name.
    QString readFromFile(const QString& fileName);
    // Runs the boot-environment tool with "serial#" and the serial and waits
    // for it; a serial of other than plain characters is refused.
    void setDeviceSerialNumber(const QString& serial);
    // CRC-32 (IEEE 802.3) of the whole file; 0 when it cannot be read.
    uint getCrcFromFile(const QString& fileName);
    bool fileExists(const QString& fileName);
    // Bytes, truncated to 32 bits; 0 for a missing file.
    int fileSize(const QString& fileName);
    // `length` bytes from `position` repacked into 7-bit groups, each as two
    // hex digits and a blank; empty unless `length` is a multiple of 49.
    QString get7BitDataFromFile(const QString& fileName, int position, int length);

    void setExitCode(int exitCode);
    int exitCode();
    QuitReasons::Reason quitReason();
    // A new reason is recorded by the application; a forced quit leaves the
    // application's event loop at once, any other sets "/Client/Quit".
    void quit(QuitReasons::Reason reason = QuitReasons::Poweroff, bool force = false);

    // The handle of an existing property with an absolute path; null
    // otherwise. Never creates a property.
    QThreadAwareProperty* getProperty(const QString& path);
    QThreadAwareProperty* createProperty(const QString& name, int type);
    // The plain handle, for receivers that write from the MIDI thread; same rules as getProperty.
    QObjProperty* getThreadUnawareProperty(const QString& path);

    QVector3D colorToVector(const QColor& color);
    // Absolute paths of the entries matching the filters, the contents of
    // subdirectories first when recursive. "qrc:" and "vfs:" URLs list the
    // program's resources.
    QStringList entryList(const QUrl& url, const QStringList& nameFilters, bool recursive);

    // A PositionItem over the property at the path (created when missing),
    // owned by this root.
    QObject* createPositionItem(const QString& path);
    // Deletes a position item of this root once control returns to the
    // thread's event loop; anything else is ignored.
    void destroyPositionItem(QObject* positionItem);

private:
    enum class FileAccess { Read, Write };
    // The path to open, or an empty string when it is refused.
    QString confinedPath(const QString& fileName, FileAccess access) const;
    bool insideFolders(const QString& resolved) const;
    void listEntries(const QString& path, const QStringList& nameFilters, bool recursive, QStringList& result,
                     QSet<QString>& visited) const;

    kiv::refptr<StateMap> m_map;
    QString m_nodePath;
    QHash<Property*, QThreadAwareProperty*> m_handles;
    QHash<Property*, QObjProperty*> m_plainHandles;
    PropertyFactory m_propertyFactory;
    QStringList m_fileFolders;
    QString m_bootEnvironmentTool;
    std::array<uint32_t, 256> m_crcTable{};
};
} // namespace kivAssignments::Midi

// The compiled-in resource trees of the assignment language (":/kivAssignments/")
// and of the control-surface modules (":/ControlSurfaceModules/"). They live in a
// static library, so program entry registers them explicitly.
void registerAssignmentResources();
void registerControlSurfaceResources();
