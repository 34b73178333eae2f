#include "Orvane/tests/TestApplication.h"

#include "Orvane/ApplicationLifetime.h"
#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/QmlTypeRegistration.h"
#ifdef ORVANE_TESTS_UNDER_XVFB
#include "Orvane/Waveforms/tests/XvfbRun.h"
#endif

#include <gtest/gtest.h>

#include "Orvane/OrvaneApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace TestApplication
{
namespace
{
CommandLineArgumentParser* gParser = nullptr;
QStringList gRegistrationMessages;
QtMessageHandler gPreviousHandler = nullptr;

void recordRegistrationMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gRegistrationMessages << text;
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}
} // namespace

QStringList registrationMessages()
{
    return gRegistrationMessages;
}

CommandLineArgumentParser* globalParser()
{
    return gParser;
}

QStringList globalParserArguments()
{
    return {QStringLiteral("OrvaneApp_tests"), QStringLiteral("-discoPort"), QStringLiteral("50001"),
            QStringLiteral("--frameTimer"), QStringLiteral("-foo")};
}

ScopedRoot::ScopedRoot()
    : m_previous(qgetenv("ORVANE_ROOT"))
    , m_hadPrevious(qEnvironmentVariableIsSet("ORVANE_ROOT"))
{
    qputenv("ORVANE_ROOT", QFile::encodeName(m_dir.path()));
}

ScopedRoot::~ScopedRoot()
{
    if (m_hadPrevious)
        qputenv("ORVANE_ROOT", m_previous);
    else
        qunsetenv("ORVANE_ROOT");
}

QString ScopedRoot::write(const QString& unitPath, const QByteArray& contents) const
{
    const QString full = m_dir.path() + unitPath;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(contents);
    return full;
}

} // namespace TestApplication

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

int main(int argc, char** argv)
{
#ifdef ORVANE_TESTS_UNDER_XVFB
    // The window tests of a person at the screen run on a virtual X server
    // of their own, drawing with Mesa as the unit's GPU would.
    if (const int failed = waveform_testing::runUnderXvfb(argc, argv); failed >= 0)
        return failed;
    waveform_testing::useOpenGLWindows();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    // The shell writes settings (the network identity, the skin): into a
    // folder of the test's own, never the home folder's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, settings.path());
    OrvaneApplication app(argc, argv);
#ifdef ORVANE_TESTS_UNDER_XVFB
    // A desktop at the screen: its mouse works.
    app.setMouseAllowed(true);
#endif
    QApplication::setApplicationDisplayName(QStringLiteral("Solvar Zelto"));
    QApplication::setApplicationVersion(QStringLiteral("1.2.3.0000abcd"));
    TestApplication::gPreviousHandler = qInstallMessageHandler(&TestApplication::recordRegistrationMessage);
    registerOrvaneResources();
    registerAssignmentTypes();
    registerQmlTypes();
    qInstallMessageHandler(TestApplication::gPreviousHandler);
    CommandLineArgumentParser parser;
    app.setProperty(CommandLineArgumentParser::applicationPropertyName(), QVariant::fromValue(&parser));
    TestApplication::gParser = &parser;
    parser.parse(TestApplication::globalParserArguments());
    return RUN_ALL_TESTS();
}
