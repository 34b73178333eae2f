#include "Orvane/Controller/Database/Jobs/Job.h"

#include "Orvane/Controller/Database/Jobs/JobsLogging.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Device.h"

#include <ThreadWeaver/Exception>

#include <QJsonDocument>
#include <QJsonObject>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

namespace
{
const QString kFailedTitle = QStringLiteral("Job failed");
}

Job::Job() = default;

Job::~Job() = default;

void Job::requestAbort()
{
    m_abortRequested.store(true, std::memory_order_relaxed);
}

void Job::setJobError(const QString& title, const QString& message)
{
    QJsonObject report;
    report.insert(QStringLiteral("title"), title);
    report.insert(QStringLiteral("message"), message);
    QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Compact);
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error = std::move(text);
}

void Job::setJobErrorText(QByteArray text)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_error = std::move(text);
}

QByteArray Job::jobError() const
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    return m_error;
}

void Job::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread)
{
    try {
        runJob(self, thread);
    } catch (const ThreadWeaver::Exception&) {
        throw;
    } catch (const std::exception& e) {
        failWith(self, "std::exception executing a Job", QString::fromUtf8(e.what()));
    } catch (const boost::exception& e) {
        failWith(self, "boost::exception executing a Job", QString::fromStdString(boost::diagnostic_information(e)));
    } catch (...) {
        failWith(self, "unknown exception executing a Job", QStringLiteral("unknown exception"));
    }
}

void Job::failWith(const ThreadWeaver::JobPointer& self, const char* kind, const QString& text)
{
    if (self)
        self->setStatus(Status_Failed);
    qCWarning(lcJobController()).noquote() << kind << text;
    // A job that explained its failure keeps its own report.
    if (jobError().isEmpty())
        setJobError(kFailedTitle, text);
    setStatus(Status_Failed);
}

LibrarianJob::LibrarianJob(const std::shared_ptr<librarian::Librarian>& librarian, Body&& body)
    : m_librarian(librarian)
    , m_body(std::move(body))
{
}

LibrarianJob::~LibrarianJob() = default;

void LibrarianJob::runJob(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    m_self = self;
    // The pointer must not outlive the run, also when the work throws.
    struct Reset
    {
        ThreadWeaver::JobPointer& self;
        ~Reset() { self.reset(); }
    } reset{m_self};
    if (isAbortRequested()) {
        setStatus(Status_Aborted);
        return;
    }
    run(self);
}

void LibrarianJob::run(ThreadWeaver::JobPointer)
{
    if (!m_body)
        return;
    if (!m_librarian) {
        setJobError(kFailedTitle, QStringLiteral("The library is not available"));
        setStatus(Status_Failed);
        return;
    }
    m_body(*m_librarian, *this);
}

void LibrarianJob::registerAllDrives()
{
    DrivesInUseInterface* registry = drivesInUse();
    if (!registry || !m_librarian || !m_self)
        return;
    for (const auto& device : m_librarian->devices())
        if (device)
            registry->registerDriveUse(m_self, QString::fromStdString(device->getRootPath()));
}

void LibrarianJob::registerDrivesOfTracks(const std::vector<int64_t>& trackIds)
{
    DrivesInUseInterface* registry = drivesInUse();
    if (!registry || !m_librarian || !m_self)
        return;
    std::vector<std::shared_ptr<librarian::Device>> remaining = m_librarian->devices();
    for (const int64_t id : trackIds) {
        if (remaining.empty())
            return;
        for (auto it = remaining.begin(); it != remaining.end(); ++it) {
            const auto& device = *it;
            bool holds = false;
            if (device)
                for (const auto& database : device->getDatabases())
                    holds = holds || (database && database->containsTrack(id));
            if (holds) {
                registry->registerDriveUse(m_self, QString::fromStdString(device->getRootPath()));
                remaining.erase(it);
                break;
            }
        }
    }
}
