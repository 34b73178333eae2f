#include "Orvane/CommandLineArgumentParser.h"

#include "Orvane/OrvanePaths.h"
#include "Orvane/SafeFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdio>

namespace
{
struct OptionRow
{
    const char* name;
    const char* valueName; // nullptr: a flag
    const char* help;
};

// The order is the order of the help listing.
const OptionRow kOptionRows[] = {
    {"d", "address:port", "Sends debug output to the DebugSocketServer."},
    {"d0", nullptr, "Sends debug output to the console."},
    {"dchart", nullptr, "Enables chart debug messages. Requires -d."},
    {"dhideNoise", nullptr, "Removes certain noise from debug output. Requires -d0 or -d."},
    {"dthreadid", nullptr, "Shows thread id in debug output. Requires -d0 or -d."},
    {"dthreadname", nullptr, "Shows thread name in debug output. Requires -d0 or -d."},
    {"aaa", nullptr, "Enables the Access All Areas mode."},
    {"disableElastiqueOnTrackDeck", nullptr, "Disables elastique for track decks."},
    {"forceEnableShortcuts", nullptr, "Enables shortcuts via QWERTY keyboard on embedded."},
    {"frameTimer", nullptr, "Shows a frame timer."},
    {"freezeCheckThreadPools", nullptr,
     "Checks whether the asynchronous librarian runner or main thread pool are frozen."},
    {"onlyOneAnalyzer", nullptr, "Will spawn only a single offline analyzer."},
    {"noAnalyzerOutput", nullptr, "...."},
    {"packMissingFiles", nullptr, "Packs files even if the audio file is missing."},
    {"pageCacheSize", "bytes", "Sets the page cache size."},
    {"activeFocusItem", nullptr, "Shows the item with active focus."},
    {"dimensionInfo", nullptr, "Shows the width and height of the application."},
    {"renderInfo", nullptr, "Shows the render times in milliseconds."},
    {"simulateMixer", "number of channels", "Simulates a network mixer."},
    {"dumpBigLog", nullptr, "Writes a one off 16 MB of log file data."},
    {"watchdog", nullptr, "..."},
    {"nosmpopup", nullptr, "Disable Sync Manager popup message boxes."},
    {"discoPort", "port", "Sets the network discovery port."},
    {"ecoMode", nullptr, "Locks the UI update rate to 30 fps."},
    {"gigTimer", nullptr, "Shows the gig timer"},
    {"noPromptForDb", nullptr, "Dismiss user prompts during database migration"},
    {"enableAutoSelectSingleSource", nullptr, "If only one device is connected it will be selected."},
    {"laser", nullptr, "Just try that yourself."},
    {"noSplashScreen", nullptr, "Hides the splash screen."},
    {"extraDriveDir", "path", "Adds a directory as a source drive"},
    {"configuration", "name", "Loads the product configuration of that name."},
    {"loadTrack", "path", "Loads the audio file onto deck 1 and plays it."},
    {"skindir", "path", "Loads the skin of that folder (or of a QML file inside it)."},
};

// Four dotted groups and a five-digit port; the groups are not range-checked.
const char* const kDebugTargetPattern = "[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\:[0-9]{5,5}";

CommandLineArgumentParser* cachedParser()
{
    // Filled once; a process without the property keeps null for its life.
    static CommandLineArgumentParser* const parser = []() -> CommandLineArgumentParser* {
        if (!QCoreApplication::instance())
            return nullptr;
        const QVariant property =
            QCoreApplication::instance()->property(CommandLineArgumentParser::applicationPropertyName());
        if (!property.isValid())
            return nullptr;
        if (auto* object = qvariant_cast<QObject*>(property))
            return qobject_cast<CommandLineArgumentParser*>(object);
        return property.value<CommandLineArgumentParser*>();
    }();
    return parser;
}
} // namespace

CommandLineArgumentParser::CommandLineArgumentParser(QObject* parent)
    : QObject(parent)
{
}

CommandLineArgumentParser::~CommandLineArgumentParser() = default;

void CommandLineArgumentParser::addOptions()
{
    if (m_optionsAdded)
        return;
    m_optionsAdded = true;
    m_parser.addVersionOption();
    for (const OptionRow& row : kOptionRows) {
        if (row.valueName)
            m_parser.addOption(QCommandLineOption(QString::fromLatin1(row.name), QString::fromLatin1(row.help),
                                                  QString::fromLatin1(row.valueName)));
        else
            m_parser.addOption(QCommandLineOption(QString::fromLatin1(row.name), QString::fromLatin1(row.help)));
    }
}

bool CommandLineArgumentParser::parse()
{
    return parse(QCoreApplication::arguments());
}

bool CommandLineArgumentParser::parse(const QStringList& arguments)
{
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(
        QStringLiteral("%1 Help").arg(QGuiApplication::applicationDisplayName()));
    addOptions();
    // Unknown options, stray words and missing values are not errors here.
    (void)m_parser.parse(arguments);

    if (m_parser.isSet(QStringLiteral("version"))) {
        QByteArray contents;
        if (SafeFile::readContents(OrvanePaths::versionFile(), &contents)) {
            fwrite(contents.constData(), 1, size_t(contents.size()), stdout);
        } else {
            printf("%s - %s\n", QGuiApplication::applicationDisplayName().toLocal8Bit().constData(),
                   QCoreApplication::applicationVersion().toLocal8Bit().constData());
        }
        fflush(stdout);
        return false;
    }

    if (m_parser.isSet(QStringLiteral("d"))) {
        static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QString::fromLatin1(kDebugTargetPattern)));
        if (!pattern.match(m_parser.value(QStringLiteral("d"))).hasMatch())
            return false;
    }

    if (m_parser.isSet(QStringLiteral("extraDriveDir"))
        && !QFileInfo::exists(m_parser.value(QStringLiteral("extraDriveDir")))) {
        fputs("-extraDriveDir requires a valid path.\n", stderr);
        fflush(stderr);
        return false;
    }
    return true;
}

bool CommandLineArgumentParser::isSet(const QString& name) const
{
    return m_parser.isSet(name);
}

QString CommandLineArgumentParser::value(const QString& name) const
{
    return m_parser.value(name);
}

bool CommandLineArgumentParser::isSetGlobal(const QString& name)
{
    CommandLineArgumentParser* parser = cachedParser();
    return parser && parser->isSet(name);
}

QString CommandLineArgumentParser::valueGlobal(const QString& name)
{
    CommandLineArgumentParser* parser = cachedParser();
    return parser ? parser->value(name) : QString();
}
