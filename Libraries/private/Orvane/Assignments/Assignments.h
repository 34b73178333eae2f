#pragma once

#include "Devices/kivMidiMessage.h"
#include "Rovuve/StateMap/StateMap.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class Property;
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
// the scripts reach the state map only through the thread-aware handles it
// hands out, which keep a private translator on the script thread. Owned by the
// script thread, never by QML. The statics are the scripts' way out of the
// program, callable from any thread.
class ScriptRoot : public QObject
{
    Q_OBJECT

public:
    ScriptRoot(kiv::refptr<StateMap> map, QString nodePath, QObject* parent = nullptr);
    ~ScriptRoot() override;

    // One handle per property, made on first use and owned by this root.
    // Null for an empty path. Script thread.
    Q_INVOKABLE QThreadAwareProperty* getProperty(const QString& path);
    QThreadAwareProperty* threadAwareProperty(Property* property);

    // A property of the controller's own, made by its device adapter; null
    // when the name is refused or the type conflicts. Script thread.
    using PropertyFactory = std::function<kiv::refptr<Property>(const QString& name, int type)>;
    void setPropertyFactory(PropertyFactory factory) { m_propertyFactory = std::move(factory); }
    Q_INVOKABLE QThreadAwareProperty* createProperty(const QString& name, int type);
    const QString& nodePath() const { return m_nodePath; }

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

private:
    kiv::refptr<StateMap> m_map;
    QString m_nodePath;
    QHash<Property*, QThreadAwareProperty*> m_handles;
    PropertyFactory m_propertyFactory;
};
} // namespace kivAssignments::Midi

// The compiled-in resource trees of the assignment language (":/kivAssignments/")
// and of the control-surface modules (":/ControlSurfaceModules/"). They live in a
// static library, so program entry registers them explicitly.
void registerAssignmentResources();
void registerControlSurfaceResources();
