#include "Assignments/Assignments.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMapQml/QObjProperty.h"

#include <QQmlEngine>

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace
{
std::atomic<int> gExitCode{0};

std::mutex gQuitHandlerLock;
kivAssignments::Midi::ScriptRoot::QuitHandler gQuitHandler = nullptr;
void* gQuitContext = nullptr;
} // namespace

namespace kivAssignments::Midi
{
ScriptRoot::ScriptRoot(kiv::refptr<StateMap> map, QString nodePath, QObject* parent)
    : QObject(parent), m_map(std::move(map)), m_nodePath(std::move(nodePath))
{
}

ScriptRoot::~ScriptRoot()
{
    qDeleteAll(m_handles);
}

QThreadAwareProperty* ScriptRoot::getProperty(const QString& path)
{
    if (path.isEmpty() || !m_map)
        return nullptr;
    kiv::refptr<Property> property = m_map->getProperty(path.toStdString());
    return property ? threadAwareProperty(property.get()) : nullptr;
}

QThreadAwareProperty* ScriptRoot::threadAwareProperty(Property* property)
{
    QThreadAwareProperty*& handle = m_handles[property];
    if (!handle) {
        handle = new QThreadAwareProperty(kiv::refptr<Property>(property));
        handle->moveToThread(thread());
        QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    }
    return handle;
}

QThreadAwareProperty* ScriptRoot::createProperty(const QString& name, int type)
{
    if (!m_propertyFactory)
        return nullptr;
    kiv::refptr<Property> property = m_propertyFactory(name, type);
    return property ? threadAwareProperty(property.get()) : nullptr;
}

void ScriptRoot::setExitCode(int code)
{
    gExitCode.store(code);
}

int ScriptRoot::exitCode()
{
    return gExitCode.load();
}

void ScriptRoot::setQuitHandler(QuitHandler handler, void* context)
{
    std::lock_guard<std::mutex> guard(gQuitHandlerLock);
    gQuitHandler = handler;
    gQuitContext = context;
}

void ScriptRoot::quit(int reason, bool force)
{
    // Held across the call so that the application cannot remove its root
    // while a script thread is inside it.
    std::lock_guard<std::mutex> guard(gQuitHandlerLock);
    if (gQuitHandler)
        gQuitHandler(gQuitContext, reason, force);
}
} // namespace kivAssignments::Midi

// Q_INIT_RESOURCE must be used outside any namespace.
void registerAssignmentResources()
{
    Q_INIT_RESOURCE(kivAssignments);
}

void registerControlSurfaceResources()
{
    Q_INIT_RESOURCE(ControlSurfaceModules);
}
