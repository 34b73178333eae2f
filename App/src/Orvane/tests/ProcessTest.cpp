// Orvane and the freeze-watchdog child as real processes.
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/tests/TestApplication.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <csignal>

namespace
{
const QString kVersionFile = "/var/tmp/com.mirsodj.solvar.version";
const QString kProductCodeFile = "/sys/firmware/devicetree/base/halvorn,product-code";

struct OrvaneProcesses
{
    OrvaneProcesses()
        : key(QStringLiteral("OrvaneApp_tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KIV_REALTIME", "off");
        if (startedByHand) {
            // As a user starts it on a machine without a display: no root, no
            // platform, only the user's data folder.
            for (const char* name : {"ORVANE_ROOT", "ORVANE_SINGLE_INSTANCE_KEY", "QT_QPA_PLATFORM",
                                     "QT_QUICK_BACKEND", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(name);
            env.insert("XDG_DATA_HOME", root.path() + "/data");
            return env;
        }
        if (!pathPrefix.isEmpty())
            env.insert("PATH", pathPrefix + ":" + env.value("PATH"));
        env.insert("ORVANE_ROOT", root.path());
        if (keyOverride)
            env.insert("ORVANE_SINGLE_INSTANCE_KEY", key);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        return env;
    }

    // The root prefix the started Orvane uses.
    QString prefix() const { return startedByHand ? root.path() + "/data/Orvane" : root.path(); }

    // Starts Orvane; the caller owns the process.
    std::unique_ptr<QProcess> start(const QStringList& arguments = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(ORVANE_BINARY, arguments);
        process->waitForStarted(10000);
        return process;
    }

    struct Ended
    {
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::CrashExit;
        QByteArray out;
        QByteArray err;
    };

    Ended run(const QStringList& arguments) const
    {
        auto process = start(arguments);
        Ended ended;
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished();
            return ended;
        }
        ended.exitCode = process->exitCode();
        ended.status = process->exitStatus();
        ended.out = process->readAllStandardOutput();
        ended.err = process->readAllStandardError();
        return ended;
    }

    // Up means the shell ran far enough to write its version record.
    bool waitUntilUp(QProcess* process) const
    {
        return kiv::testing::waitFor(
            [&] { return QFile::exists(prefix() + kVersionFile) || process->state() == QProcess::NotRunning; },
            20000)
               && process->state() == QProcess::Running;
    }

    QJsonObject versionRecord() const
    {
        QFile file(prefix() + kVersionFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    TestApplication::ScopedRoot root;
    QString key;
    bool keyOverride = true;
    bool startedByHand = false;
    QString pathPrefix; // folders put first on PATH
};

// A clean teardown takes about a second; the bound leaves room for a
// sanitizer build on a loaded machine, where it takes ten times as long.
void stop(QProcess* process)
{
    process->terminate();
    if (!process->waitForFinished(30000)) {
        process->kill();
        process->waitForFinished();
    }
}
} // namespace

TEST(OrvaneProcess, SecondInstanceIsRefusedAndAKilledFirstDoesNotBlock)
{
    OrvaneProcesses orvane;
    auto first = orvane.start();
    ASSERT_TRUE(orvane.waitUntilUp(first.get())) << first->readAllStandardError().constData();

    for (const QStringList& arguments : {QStringList{}, QStringList{"-v"}}) {
        const auto second = orvane.run(arguments);
        EXPECT_EQ(second.status, QProcess::NormalExit);
        EXPECT_EQ(second.exitCode, 255);
        EXPECT_TRUE(second.err.contains("A version of Solvar Zelto is already running")) << second.err.constData();
        EXPECT_TRUE(second.out.isEmpty()) << "the guard comes before the version output";
    }
    EXPECT_EQ(first->state(), QProcess::Running) << "the refused start leaves the first alone";

    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished();
    QFile::remove(orvane.root.path() + kVersionFile);

    auto third = orvane.start();
    EXPECT_TRUE(orvane.waitUntilUp(third.get())) << third->readAllStandardError().constData();
    stop(third.get());
    EXPECT_EQ(third->exitStatus(), QProcess::NormalExit) << "SIGTERM ends the event loop and tears down";
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(third->readAllStandardError().contains("Orvane shut down."));
}

TEST(OrvaneProcess, OrvanesOverDifferentRootsRunSideBySide)
{
    OrvaneProcesses a;
    OrvaneProcesses b;
    a.keyOverride = b.keyOverride = false;
    auto first = a.start();
    ASSERT_TRUE(a.waitUntilUp(first.get())) << first->readAllStandardError().constData();
    auto second = b.start();
    EXPECT_TRUE(b.waitUntilUp(second.get())) << second->readAllStandardError().constData();

    const auto refused = a.run({});
    EXPECT_EQ(refused.exitCode, 255) << "one root still holds one instance";
    EXPECT_TRUE(refused.err.contains("A version of Solvar Zelto is already running")) << refused.err.constData();

    for (QProcess* process : {first.get(), second.get()}) {
        stop(process);
        EXPECT_EQ(process->exitCode(), 0);
    }
}

TEST(OrvaneProcess, StartedByHandWithoutDisplayKeepsToTheUserDataFolder)
{
    if (OrvanePaths::runsOnUnit())
        GTEST_SKIP() << "this machine has the unit's device tree";
    OrvaneProcesses orvane;
    orvane.startedByHand = true;
    auto process = orvane.start();
    ASSERT_TRUE(orvane.waitUntilUp(process.get())) << process->readAllStandardError().constData();
    EXPECT_EQ(orvane.versionRecord().value("ProductCode").toString(), "Desktop");
    stop(process.get());
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    const QByteArray err = process->readAllStandardError();
    EXPECT_TRUE(err.contains("using the offscreen platform")) << err.constData();
    EXPECT_TRUE(err.contains("files are kept below " + QFile::encodeName(orvane.prefix()))) << err.constData();
    EXPECT_TRUE(err.contains("Orvane ready: configuration Desktop, audio device \"")) << err.constData();
    EXPECT_TRUE(err.contains(" frames), 2 decks")) << err.constData();
    EXPECT_FALSE(err.contains("ALSADevice::")) << "the device layer's progress lines are off by default";
}

TEST(OrvaneProcess, CommandLineEndsTheProgramWhereItShould)
{
    OrvaneProcesses orvane;
    struct Case
    {
        QStringList arguments;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        {{"-v"}, "Solvar Zelto - 0.1.0.", {}},
        {{"--version"}, "Solvar Zelto - 0.1.0.", {}},
        {{"-d", "localhost:50001"}, {}, {}},
        {{"-d", "192.168.1.10:5000"}, {}, {}},
        {{"-extraDriveDir", "/nonexistent/drive"}, {}, "-extraDriveDir requires a valid path.\n"},
    };
    for (const Case& c : cases) {
        const auto ended = orvane.run(c.arguments);
        EXPECT_EQ(ended.status, QProcess::NormalExit) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(ended.exitCode, 0) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(ended.out.startsWith(c.out)) << ended.out.constData();
        if (c.out.isEmpty()) {
            EXPECT_TRUE(ended.out.isEmpty()) << ended.out.constData();
        }
        EXPECT_TRUE(ended.err.contains(c.err)) << ended.err.constData();
        EXPECT_FALSE(QFile::exists(orvane.root.path() + kVersionFile)) << "nothing of the application started";
    }

    // A version record written by an earlier start is printed as it is.
    orvane.root.write(kVersionFile, R"({"ProductName":"x"})");
    const auto ended = orvane.run({"-v"});
    EXPECT_EQ(ended.out, QByteArray(R"({"ProductName":"x"})"));
}

TEST(OrvaneProcess, ProductCodeSelectsItsConfiguration)
{
    struct Case
    {
        QByteArray deviceTree; // empty: no device-tree file
        QStringList arguments;
        const char* configuration;
    } cases[] = {
        {QByteArray("TB31\0\n", 6), {}, "TB31"},
        {" tf27\n", {}, "TF27"},
        {{}, {}, "Desktop"},
        {QByteArray("TB31\0", 5), {"-configuration", "WM58"}, "WM58"},
    };
    for (const Case& c : cases) {
        OrvaneProcesses orvane;
        if (!c.deviceTree.isEmpty())
            orvane.root.write(kProductCodeFile, c.deviceTree);
        auto process = orvane.start(c.arguments);
        ASSERT_TRUE(orvane.waitUntilUp(process.get())) << process->readAllStandardError().constData();
        const QJsonObject record = orvane.versionRecord();
        EXPECT_EQ(record.value("ProductCode").toString(), c.configuration);
        EXPECT_TRUE(record.value("ProductName").toString().endsWith(c.configuration));
        stop(process.get());
    }
}

TEST(OrvaneProcess, UnknownConfigurationEndsWithTheKnownNamesAndAFailureCode)
{
    const QStringList known = OrvaneApp::knownConfigurations();
    EXPECT_TRUE(known.contains("Desktop") && known.contains("TF27")) << known.join(' ').toStdString();
    const QByteArray knownText = "; known configurations: " + known.join(", ").toUtf8() + ".";
    for (const char* name : {"Nonexistent", "XX99", "../Desktop"}) {
        OrvaneProcesses orvane;
        const auto ended = orvane.run({"-configuration", name});
        EXPECT_EQ(ended.status, QProcess::NormalExit) << name << ended.err.constData();
        EXPECT_EQ(ended.exitCode, 1) << name;
        EXPECT_TRUE(ended.err.contains(QByteArray("No configuration \"") + name + "\"" + knownText))
            << ended.err.constData();
        EXPECT_TRUE(ended.err.contains("Load application with configuration argument (f.e. '-configuration TF27')"))
            << ended.err.constData();
        EXPECT_FALSE(QFile::exists(orvane.root.path() + kVersionFile)) << name;
    }
}

TEST(FreezeWatchdog, EndsABlockedChildAndStaysQuietWhileItTicks)
{
    struct Case
    {
        QStringList arguments;
        bool ended;
        bool reported;
        const char* fatal;
    } cases[] = {
        {{"block", "1500"}, true, true, "Terminating application"},
        {{"tick", "1500"}, false, false, nullptr},
        {{"block", "1500", "app", "terminate"}, true, true, "Terminating application due to freeze"},
        {{"block", "1500", "app", "report"}, false, true, nullptr},
    };
    for (const Case& c : cases) {
        QProcess child;
        child.start(FREEZE_CHILD_BINARY, c.arguments);
        ASSERT_TRUE(child.waitForFinished(30000));
        const QByteArray err = child.readAllStandardError();
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(child.exitStatus() == QProcess::CrashExit, c.ended) << name << err.constData();
        EXPECT_EQ(err.contains("probes have frozen:"), c.reported) << name << err.constData();
        if (c.reported) {
            EXPECT_TRUE(err.contains("\"Main_probe\"")) << name;
        }
        if (c.fatal) {
            EXPECT_TRUE(err.contains(c.fatal)) << name << err.constData();
        } else {
            EXPECT_FALSE(err.contains("Terminating application")) << name;
        }
    }
}

TEST(OrvaneProcess, LoggingRulesComeFromTheInternalDriveUnderTheRoot)
{
    OrvaneProcesses orvane;
    orvane.root.write("/media/tr52-internal/logging.ini", "[Rules]\nkiv.freeze.info=true\n");
    auto process = orvane.start();
    ASSERT_TRUE(orvane.waitUntilUp(process.get()));
    stop(process.get());
    const QByteArray err = process->readAllStandardError();
    EXPECT_TRUE(err.contains("Creating probe: \"Main\"")) << err.constData();

    OrvaneProcesses quiet;
    auto silent = quiet.start();
    ASSERT_TRUE(quiet.waitUntilUp(silent.get()));
    stop(silent.get());
    EXPECT_FALSE(silent->readAllStandardError().contains("Creating probe:")) << "info is off by default";
}

// The bring-up as the unit runs it without its splash window: every step's
// progress text in order, then the idle tick; a close request (SIGTERM) goes
// through "/Client/Quit", which records the quit reason and ends the run.
TEST(OrvaneProcess, BringUpReportsItsStepsInOrderAndQuitsThroughTheQuitRequest)
{
    OrvaneProcesses orvane;
    orvane.root.write("/media/tr52-internal/logging.ini", "[Rules]\nkiv.orvane.info=true\n");
    auto process = orvane.start({"-noSplashScreen", "-platform", "offscreen", "-configuration", "TF33"});
    ASSERT_TRUE(orvane.waitUntilUp(process.get())) << process->readAllStandardError().constData();
    process->setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(kiv::testing::waitFor([&] {
        process->waitForReadyRead(100);
        return process->peek(1 << 22).contains("Orvane ready:") || process->state() != QProcess::Running;
    }, 30000));
    stop(process.get());
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    const QByteArray err = process->readAllStandardError();
    const char* steps[] = {
        "Progress: 10 % : Initializing File System",
        "Progress: 20 % : Creating Host",
        "Progress: 30 % : Initializing Host",
        "Progress: 40 % : Creating Client",
        "Progress: 50 % : Initializing Client",
        "Progress: 60 % : Initializing Rovuve",
        "Progress: 70 % : Creating Graphical User Interface",
        "Progress: 80 % : Initializing Graphical User Interface",
        "Progress: 100 % : Complete",
        "Orvane ready: configuration TF33",
        "Orvane shutting down...",
        "Orvane shut down.",
    };
    qsizetype at = 0;
    for (const char* step : steps) {
        const qsizetype found = err.indexOf(step, at);
        EXPECT_GE(found, at) << "\"" << step << "\" not after the step before it:\n" << err.constData();
        if (found >= 0)
            at = found;
    }
    QFile reason(orvane.root.path() + "/run/solvar/solvar-quit-reason");
    ASSERT_TRUE(reason.open(QIODevice::ReadOnly)) << "the quit request records its reason";
    EXPECT_EQ(reason.readAll(), "Poweroff");
}

// A controller waiting in DFU mode (the stand-in dfu-util says so) ends the
// program by itself with the quit reason UpdateFirmware.
TEST(OrvaneProcess, ControllerInDfuModeQuitsWithUpdateFirmware)
{
    OrvaneProcesses orvane;
    const QString tool = orvane.root.write(
        "/bin/dfu-util",
        "#!/bin/sh\n[ \"$1\" = -l ] && echo 'Found DFU: [0483:df11] ver=2200, devnum=5, cfg=1, intf=0, "
        "path=\"1-1\", alt=0, name=\"@Internal Flash\", serial=\"3478\"'\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    orvane.pathPrefix = orvane.root.path() + "/bin";
    const auto ended = orvane.run({"-noSplashScreen", "-platform", "offscreen"});
    EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.err.constData();
    EXPECT_EQ(ended.exitCode, 0) << ended.err.constData();
    QFile reason(orvane.root.path() + "/run/solvar/solvar-quit-reason");
    ASSERT_TRUE(reason.open(QIODevice::ReadOnly)) << ended.err.constData();
    EXPECT_EQ(reason.readAll(), "UpdateFirmware");
}
