#include "Orvane/ApplicationLifetime.h"

#include "Assignments/Assignments.h"
#include "Orvane/DesktopPlatform.h"
#include "Orvane/OrvaneApplication.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/QmlTypeRegistration.h"
#include "Orvane/SingleInstanceGuard.h"
#include "Rovuve/StateMap/Translator.h"

#include "kivUtils/GarbageCollection.h"
#include "kivUtils/Thread.h"

#include <boost/filesystem/path.hpp>
#include <boost/locale/generator.hpp>

#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTextCodec>
#include <QTime>

#include <QCloseEvent>
#include <QSocketNotifier>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Serializer
{
class Component;
}
Q_DECLARE_OPAQUE_POINTER(Serializer::Component*)
Q_DECLARE_METATYPE(Serializer::Component*)

namespace
{
int gTerminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(gTerminationPipe[1], &byte, 1);
}

// SIGTERM and SIGINT (the desktop run's Ctrl-C) close the application like a
// window close: the quit request "/Client/Quit", so the quit reason is
// recorded and the teardown runs and detaches the single-instance segment. A
// second signal leaves the event loop at once.
void installTerminationHandler()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gTerminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gTerminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(gTerminationPipe[0], &byte, 1);
        static bool closing = false;
        if (closing) {
            QCoreApplication::exit(0);
            return;
        }
        closing = true;
        QCoreApplication::postEvent(QCoreApplication::instance(), new QCloseEvent);
    });
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The CPU the GUI and the state map's idle work run on; the audio threads take others.
constexpr int kMainThreadCpu = 1;
constexpr int kCollectorPeriodMs = 100;
} // namespace

QString productCodePropertyFromDeviceTree(const QByteArray& bytes)
{
    // Device-tree strings end in NUL; constData() stops there.
    return QString::fromUtf8(bytes.trimmed().constData());
}

QString productCodeFromDeviceTree(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.trimmed().toLower().constData());
}

int orvaneMain(int argc, char** argv)
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    QFile productCodeFile(OrvanePaths::productCodeFile());
    // Without a device tree (a desktop run, a test) the settings files still
    // live on the internal drive under the root prefix, never in the home
    // folder of whoever started the program.
    const QString productCode = productCodeFile.open(QIODevice::ReadOnly)
                                    ? productCodeFromDeviceTree(productCodeFile.readAll())
                                    : QStringLiteral("desktop");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, OrvanePaths::userSettingsFile(productCode));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, OrvanePaths::systemSettingsFile(productCode));

    qputenv("QT_LOGGING_CONF", QFile::encodeName(OrvanePaths::loggingRulesFile()));
    initLoggingCategories();
    if (OrvanePaths::usesDesktopDataFolder())
        qInfo().noquote() << "Not on the unit: files are kept below" << OrvanePaths::rootPrefix();
    qputenv("QT_QPA_EGLFS_HIDECURSOR", "1");
    setCurrentThreadAffinity(kMainThreadCpu);

    boost::locale::generator localeGenerator;
    std::locale::global(localeGenerator(""));
    boost::filesystem::path::imbue(std::locale());

    int exitCode = 0;
    {
        SingleInstanceGuard guard(SingleInstanceGuard::effectiveKey(kSingleInstanceBaseKey));
        if (!guard.tryToRun()) {
            qWarning().noquote() << kSingleInstanceRunningWarning;
            return -1;
        }

        qputenv("QT_IM_MODULE", "qtvirtualkeyboard");

        auto* collector = new kiv::GarbageCollection(kCollectorPeriodMs);
        collector->start(kiv::Thread::kKeepPriority);

        {
            ApplicationLifetime lifetime(argc, argv);
            lifetime.threadInitializer = kiv::makeRef<OrvaneThreadInitializer>();
            kiv::Thread::setThreadInitializer(lifetime.threadInitializer);
            lifetime.threadInitializer->threadStarted(kMainThreadTag);

            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            qsrand(uint(QTime::currentTime().msec()));
            QT_WARNING_POP
            QLocale::setDefault(QLocale(QLocale::C, QLocale::AnyCountry));

            chooseOffscreenPlatformWithoutDisplay(lifetime.argc, lifetime.argv);
            lifetime.application = new OrvaneApplication(lifetime.argc, lifetime.argv);
            lifetime.application->setMouseAllowed(!OrvanePaths::runsOnUnit());
            QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
            lifetime.application->setProperty(CommandLineArgumentParser::applicationPropertyName(),
                                              QVariant::fromValue(&lifetime.parser));
            lifetime.application->setProperty("kiv::GarbageCollection",
                                              QVariant::fromValue(static_cast<void*>(collector)));
            QGuiApplication::setQuitOnLastWindowClosed(true);
            installTerminationHandler();

            qRegisterMetaType<kivMidiMessage>("kivMidiMessage");
            qRegisterMetaType<Serializer::Component*>("Serializer::Component*");

            registerOrvaneResources();
            registerAssignmentResources();
            registerAssignmentTypes();
            registerControlSurfaceResources();

            setApplicationIdentity();

            int runResult = 0;
            if (lifetime.parser.parse())
                runResult = runApplication(lifetime);

            delete lifetime.application;
            lifetime.application = nullptr;

            lifetime.threadInitializer->threadFinished(kMainThreadTag);
            lifetime.threadInitializer.reset();
            kiv::Thread::setThreadInitializer({});

            exitCode = runResult != 0 ? runResult : QuitReasons::exitCode();
        }
        delete collector;
    }
    productCodeFile.close();
    return exitCode;
}
