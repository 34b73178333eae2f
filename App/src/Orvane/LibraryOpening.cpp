#include "Orvane/LibraryOpening.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database/Interruptor.h"
#include "Librarian/src/Device.h"
#include "Librarian/src/DeviceMigrationManager.h"
#include "Librarian/src/LoggingObject.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <thread>

namespace
{
// Hands each progress report to the waiting thread; the worker never waits
// for it to be shown.
class QueuedMigrationObserver final : public librarian::MigrationObserver
{
public:
    QueuedMigrationObserver(QObject* receiver, std::function<void(float)> progress)
        : m_receiver(receiver)
        , m_progress(std::move(progress))
    {
    }
    void migrationProgress(float fraction) override
    {
        if (!m_progress)
            return;
        // A large library reports after every track: the waiting thread
        // hears of each visible step only.
        const int step = static_cast<int>(fraction * kProgressSteps);
        if (step == m_lastStep && fraction < 1.0f)
            return;
        m_lastStep = step;
        m_reported = true;
        QMetaObject::invokeMethod(
            m_receiver, [progress = m_progress, fraction] { progress(fraction); }, Qt::QueuedConnection);
    }
    bool abortRequested() override { return false; }
    // Whether any drive reported progress, that is needed an upgrade.
    bool reported() const { return m_reported; }

private:
    static constexpr int kProgressSteps = 200;
    QObject* m_receiver;
    std::function<void(float)> m_progress;
    // Worker thread only.
    int m_lastStep = -1;
    bool m_reported = false;
};

OpenedDrive openOne(const std::shared_ptr<librarian::Librarian>& library, const DriveToOpen& wanted,
                    librarian::MigrationObserver& observer)
{
    OpenedDrive out;
    try {
        auto device =
            std::make_shared<librarian::Device>(library->loggerFunction(), wanted.rootPath, wanted.mainDrive, library);
        librarian::DatabaseInterruptor interruptor;
        auto databases = library->addDefaultDatabasesToDevice(device, true, interruptor, {}, &observer);
        if (databases.hasValue())
            out.device = std::move(device);
        else
            out.error = databases.error();
    } catch (const std::system_error& error) {
        out.error = error.code();
    } catch (const std::exception&) {
        out.error = std::make_error_code(std::errc::io_error);
    }
    if (!out.device && !out.error)
        out.error = std::make_error_code(std::errc::io_error);
    return out;
}
} // namespace

std::vector<OpenedDrive> openDrivesAwayFromThisThread(const std::shared_ptr<librarian::Librarian>& library,
                                                      const std::vector<DriveToOpen>& drives,
                                                      const std::function<void(float)>& progress)
{
    std::vector<OpenedDrive> results(drives.size());
    if (!library || drives.empty())
        return results;
    // Queued calls to this object die with it: nothing reaches the caller's
    // progress once this function has returned.
    QObject receiver;
    bool done = false;
    QueuedMigrationObserver observer(&receiver, progress);
    std::thread worker([&] {
        for (size_t i = 0; i < drives.size(); ++i)
            results[i] = openOne(library, drives[i], observer);
        // Posted after every progress report, so those are shown first.
        QMetaObject::invokeMethod(
            &receiver, [&] { done = true; }, Qt::QueuedConnection);
    });
    // Not a nested QEventLoop: once anything asked the application to quit,
    // exec() returns at once and this thread would sit in join() for the
    // whole upgrade. The worker must end either way: it holds the files.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    // A drive's fresh databases report nothing: an upgrade ends here.
    if (observer.reported() && progress)
        progress(1.0f);
    for (OpenedDrive& opened : results)
        if (opened.device)
            library->addDevice(opened.device);
    return results;
}
