#include "Orvane/OrvaneSkin.h"

#include "Orvane/CommandLineArgumentParser.h"
#include "Orvane/Configuration.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/OrvaneScheme.h"

#include "Rovuve/Translators/StringListTranslator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace
{
const char* const kSkinsMarker = "/Skins/";

QStringList skinNames(const QDir& folder)
{
    return folder.entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QString settingsSkin()
{
    return QSettings().value(QString::fromLatin1(OrvaneSkin::kSettingKey), QString::fromLatin1(OrvaneSkin::kFallbackSkin))
        .toString();
}
} // namespace

OrvaneSkin::OrvaneSkin(StateNode* gui)
    : StateNode(gui, "Skin", gui->stateMap())
{
    const QString path = skinDirectory().path();
    m_scheme = kiv::makeRef<OrvaneScheme>(this, stateMap(), path);

    const QStringList compiled = skinNames(QDir(QString::fromLatin1(kCompiledSkins)));
    const int selected = int(compiled.indexOf(settingsSkin()));
    m_selection = createProperty("Select", State::fromQStringListWithIndex(compiled, selected, selected, 0),
                                 Observe | ForceDefault);
}

OrvaneSkin::~OrvaneSkin()
{
    m_selection.reset();
    m_scheme.reset();
}

QString OrvaneSkin::skinFolderOfPath(const QString& path)
{
    const int marker = path.indexOf(QLatin1String(kSkinsMarker));
    if (!path.endsWith(QLatin1String(".qml")) || marker <= 0)
        return path;
    const int end = path.indexOf(QLatin1Char('/'), marker + int(qstrlen(kSkinsMarker)));
    return end < 0 ? path : path.left(end);
}

QDir OrvaneSkin::skinDirectory() const
{
    QString name = settingsSkin();
    if (CommandLineArgumentParser::isSetGlobal(QStringLiteral("skindir"))) {
        const QString path = skinFolderOfPath(CommandLineArgumentParser::valueGlobal(QStringLiteral("skindir")));
        if (QFileInfo::exists(path)) {
            qCInfo(lcOrvaneGui()) << "Using skin from Command line argument:" << path;
            return QDir(path);
        }
    } else {
        const QString configured = Configuration::skin(stateMap().get());
        if (!configured.isEmpty())
            name = configured;
    }
    const QByteArray fromEnvironment = qgetenv(kSkinsEnvironmentVariable);
    const QDir skins(fromEnvironment.isEmpty() ? QString::fromLatin1(kCompiledSkins)
                                               : QString::fromUtf8(fromEnvironment.constData()));
    const QStringList available = skinNames(skins);
    if (available.contains(name))
        return QDir(skins.filePath(name));
    if (available.contains(QLatin1String(kFallbackSkin)))
        return QDir(skins.filePath(QString::fromLatin1(kFallbackSkin)));
    qFatal("%s", qPrintable(QCoreApplication::translate("FatalWarning",
                                                        "The Application was not able to find any skins!!!")));
    return QDir();
}

void OrvaneSkin::stateChanged(Property* property)
{
    if (property != m_selection.get())
        return;
    const auto selection = property->getTranslator<StringListTranslator>();
    if (!selection)
        return;
    const QString name = selection->string();
    if (name == m_currentSkin)
        return;
    m_currentSkin = name;
    QSettings().setValue(QString::fromLatin1(kSettingKey), name);
    m_scheme->rescan(skinDirectory().path());
    emit skinChanged();
}

QVariant OrvaneSettings::getValue(const QString& key, const QVariant& defaultValue) const
{
    return QSettings().value(key, defaultValue);
}

QVariant OrvaneSettings::getValue(const QString& key) const
{
    return QSettings().value(key);
}

void OrvaneSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings().setValue(key, value);
}

OrvaneLocalization::OrvaneLocalization(StateNode* gui)
    : StateNode(gui, "Localization", gui->stateMap())
{
}

OrvaneLocalization::~OrvaneLocalization()
{
    if (m_language)
        m_language->removeObserver(this);
}

void OrvaneLocalization::setLanguages(kiv::refptr<Property> languageList, QMap<QString, QString> languageMap)
{
    if (m_language)
        m_language->removeObserver(this);
    m_languageMap = std::move(languageMap);
    m_language = std::move(languageList);
    if (m_language)
        m_language->addObserver(this);
}

void OrvaneLocalization::stateChanged(Property* property)
{
    if (!m_language || property != m_language.get())
        return;
    const auto selection = property->getTranslator<StringListTranslator>();
    const QString text = selection ? selection->string() : QString();
    QSettings().setValue(QStringLiteral("Language"), m_languageMap.value(text));
}
