#include "Librarian/Librarian.h"

#include "Librarian/src/Database/DatabaseSchema.h"
#include "Librarian/src/Database/FileLayer.h"

#include <QLoggingCategory>
#include <QString>

namespace librarian
{
namespace
{
Q_LOGGING_CATEGORY(librarianLog, "kiv.orvane.librarian", QtWarningMsg)
}

void Librarian::defaultLogFunction(Level level, const std::string& name, const std::string& text)
{
    const QString message = QString::fromUtf8(text.c_str());
    switch (level) {
    case Debug:
        qCDebug(librarianLog).noquote() << message;
        break;
    case Info:
        qCInfo(librarianLog).noquote() << message;
        break;
    case Warning:
        qCWarning(librarianLog).noquote() << message;
        break;
    case Critical:
        qCCritical(librarianLog).noquote() << message;
        break;
    case Fatal:
        qFatal("Librarian: (%s) %s", name.c_str(), text.c_str());
    }
}

Librarian::Librarian(LoggerFunction logger)
    : LoggingObject(logger ? std::move(logger) : LoggerFunction(&Librarian::defaultLogFunction), std::string())
{
}

std::shared_ptr<Track> Librarian::getTrack(int64_t trackId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_tracks.find(trackId);
    return found == m_tracks.end() ? nullptr : found->second;
}

void Librarian::addTrack(std::shared_ptr<Track> track)
{
    if (!track)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tracks[track->id()] = std::move(track);
}

std::string Librarian::dateFormat() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dateFormat;
}

std::string Librarian::dateTimeFormat() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dateTimeFormat;
}

void Librarian::setDateFormats(std::string date, std::string dateTime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dateFormat = std::move(date);
    m_dateTimeFormat = std::move(dateTime);
}

std::vector<SchemaStep> Librarian::schemaSteps(int schemaType) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_schemaSteps.find(schemaType); it != m_schemaSteps.end())
            return it->second;
    }
    return defaultSchemaSteps(schemaType);
}

void Librarian::setSchemaSteps(int schemaType, std::vector<SchemaStep> steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_schemaSteps[schemaType] = std::move(steps);
}

void Librarian::setFileFactory(std::shared_ptr<VfsFileFactory> factory)
{
    auto layer = factory ? std::make_shared<DatabaseConnectionSqliteVFS>(loggerFunction(), std::move(factory)) : nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileLayer = std::move(layer);
}

const char* Librarian::fileLayerName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileLayer ? DatabaseConnectionSqliteVFS::name : nullptr;
}

void Librarian::addCorruptionHandler(CorruptionHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptionHandlers.push_back(std::move(handler));
}

void Librarian::handleCorruptedDatabase(const std::shared_ptr<Database>& database)
{
    std::vector<CorruptionHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handlers = m_corruptionHandlers;
    }
    critical(*this) << "Found corrupted database";
    for (const auto& handler : handlers)
        handler(database);
}

void Librarian::addMigrationProgressHandler(MigrationProgressHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_migrationProgressHandlers.push_back(std::move(handler));
}

void Librarian::postMigrationProgress(const DatabaseMigrationNotification::Progress& progress)
{
    std::vector<MigrationProgressHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handlers = m_migrationProgressHandlers;
    }
    for (const auto& handler : handlers)
        handler(progress);
}

void Librarian::deferNotification(int64_t transactionKey, std::function<void()> delivery)
{
    if (transactionKey == 0) {
        delivery();
        return;
    }
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    m_deferred[transactionKey].push_back(std::move(delivery));
}

void Librarian::deliverDeferred(int64_t transactionKey)
{
    std::vector<std::function<void()>> deliveries;
    {
        std::lock_guard<std::mutex> lock(m_deferredMutex);
        const auto it = m_deferred.find(transactionKey);
        if (it == m_deferred.end())
            return;
        deliveries = std::move(it->second);
        m_deferred.erase(it);
    }
    for (const auto& delivery : deliveries)
        delivery();
}

void Librarian::dropDeferred(int64_t transactionKey)
{
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    m_deferred.erase(transactionKey);
}
} // namespace librarian
