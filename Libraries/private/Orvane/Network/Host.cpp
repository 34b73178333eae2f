#include "Network/Host.h"

#include "Network/Service.h"

#include <QThread>

namespace kivNetworkExchange
{
void deleteOnOwnThread(QObject* object)
{
    // Even on its own thread it waits for the event loop: the last reference
    // may go inside one of the object's own signals.
    QThread* const owner = object->thread();
    if (owner && owner->isRunning())
        object->deleteLater();
    else
        delete object;
}

Host::Host(QObject* parent)
    : QObject(parent)
{
}

Host::Host(const QUuid& uuid, QObject* parent)
    : QObject(parent)
    , m_uuid(uuid)
{
}

Host::~Host() = default;

QSharedPointer<Service> Host::findService(const QString& name) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_services.value(name);
}

QStringList Host::serviceNames() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_services.keys();
}

bool Host::offersAll(const QStringList& names) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const QString& name : names) {
        if (!m_services.contains(name))
            return false;
    }
    return true;
}

void Host::addService(const QSharedPointer<Service>& service)
{
    if (!service)
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_services.insert(service->name(), service);
    }
    emit servicesChanged(m_uuid);
}

void Host::removeService(const QString& name)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_services.remove(name))
            return;
    }
    emit servicesChanged(m_uuid);
}

void Host::removeService(const QSharedPointer<Service>& service)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto found = m_services.find(service->name());
        if (found == m_services.end() || found.value() != service)
            return;
        m_services.erase(found);
    }
    emit servicesChanged(m_uuid);
}
} // namespace kivNetworkExchange
