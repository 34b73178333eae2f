#include "Orvane/Configuration.h"

#include "Rovuve/StateMap/StateMap.h"

#include <QRegularExpression>

namespace ProductNames
{
const QString TF27 = QStringLiteral("TF27");
const QString TF28 = QStringLiteral("TF28");
const QString TF31 = QStringLiteral("TF31");
const QString TF33 = QStringLiteral("TF33");
const QString TF34 = QStringLiteral("TF34");
const QString KIVDJ = QStringLiteral("KIVDJ");
const QString KS41 = QStringLiteral("KS41");
const QString Unideck = QStringLiteral("Unideck");
const QString TB31 = QStringLiteral("TB31");
const QString TB36 = QStringLiteral("TB36");
const QString WM58 = QStringLiteral("WM58");
} // namespace ProductNames

namespace
{
QVariant configurationValue(StateMap* map, const char* key)
{
    return StateMap::getPropertyString(map, std::string("/Configuration/") + key);
}

bool nameIs(StateMap* map, const QString& productName)
{
    return configurationValue(map, "Name").toString() == productName;
}
} // namespace

bool Configuration::boolFromText(const QVariant& text)
{
    if (!text.isValid())
        return false;
    const QString value = text.toString();
    return !(value.isEmpty() || value == QLatin1String("0") || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

unsigned Configuration::unsignedFromText(const QVariant& text)
{
    bool ok = false;
    const unsigned value = text.toString().toUInt(&ok);
    return ok ? value : 0u;
}

bool Configuration::hasDemoTracks(StateMap* map)
{
    return boolFromText(configurationValue(map, "HasDemoTracks"));
}

bool Configuration::hasSpeakers(StateMap* map)
{
    return boolFromText(configurationValue(map, "HasSpeakers"));
}

bool Configuration::hasNetworkFileTransfer(StateMap* map)
{
    return boolFromText(configurationValue(map, "NetworkFileTransfer"));
}

unsigned Configuration::defaultBufferSize(StateMap* map)
{
    return unsignedFromText(configurationValue(map, "DefaultBufferSize"));
}

bool Configuration::hasDefaultBufferSize(StateMap* map)
{
    return configurationValue(map, "DefaultBufferSize").isValid();
}

bool Configuration::isInternalMixerMode(StateMap* map)
{
    return boolFromText(configurationValue(map, "InternalMixerMode"));
}

bool Configuration::hasMixer(StateMap* map)
{
    return boolFromText(configurationValue(map, "HasMixer"));
}

bool Configuration::autoSelectSingleSource(StateMap* map)
{
    return boolFromText(configurationValue(map, "AutoSelectSingleSource"));
}

bool Configuration::hasQRL5400Support(StateMap* map)
{
    return boolFromText(configurationValue(map, "QRL5400Support"));
}

bool Configuration::indicatePlayed(StateMap* map)
{
    return boolFromText(configurationValue(map, "IndicatePlayed"));
}

bool Configuration::isConsole(StateMap* map)
{
    return boolFromText(configurationValue(map, "Console"));
}

bool Configuration::isPlayer(StateMap* map)
{
    return boolFromText(configurationValue(map, "Player"));
}

bool Configuration::quantizeIncludesOffState(StateMap* map)
{
    return boolFromText(configurationValue(map, "QuantizeIncludesOffState"));
}

bool Configuration::hideBrowserOnTrackLoad(StateMap* map)
{
    return boolFromText(configurationValue(map, "HideBrowserOnTrackLoad"));
}

bool Configuration::rampDownTimePerLayer(StateMap* map)
{
    return boolFromText(configurationValue(map, "RampDownTimePerLayer"));
}

bool Configuration::rampDownTimePerDeck(StateMap* map)
{
    return boolFromText(configurationValue(map, "RampDownTimePerDeck"));
}

bool Configuration::hasMotorizedPlatters(StateMap* map)
{
    return boolFromText(configurationValue(map, "MotorizedPlatters"));
}

bool Configuration::hasDeckLayers(StateMap* map)
{
    return boolFromText(configurationValue(map, "HasDeckLayers"));
}

unsigned Configuration::numberOfDecks(StateMap* map)
{
    return unsignedFromText(configurationValue(map, "NumberOfDecks"));
}

bool Configuration::hasPreview(StateMap* map)
{
    return boolFromText(configurationValue(map, "Preview"));
}

bool Configuration::hasBattery(StateMap* map)
{
    return boolFromText(configurationValue(map, "HasBattery"));
}

bool Configuration::hasLimiter(StateMap* map)
{
    return boolFromText(configurationValue(map, "Limiter"));
}

bool Configuration::hasMeter(StateMap* map)
{
    return boolFromText(configurationValue(map, "Meter"));
}

bool Configuration::lockDeckType(StateMap* map)
{
    return boolFromText(configurationValue(map, "LockDeckType"));
}

bool Configuration::hasChannelVolumeControl(StateMap* map)
{
    return boolFromText(configurationValue(map, "ChannelVolumeControl"));
}

bool Configuration::hasZoneOut(StateMap* map)
{
    return boolFromText(configurationValue(map, "ZoneOut"));
}

bool Configuration::hasCueChannel(StateMap* map)
{
    return boolFromText(configurationValue(map, "CueChannel"));
}

bool Configuration::hasDJFx(StateMap* map)
{
    return boolFromText(configurationValue(map, "DJFx"));
}

bool Configuration::hasRecorder(StateMap* map)
{
    return boolFromText(configurationValue(map, "Recorder"));
}

bool Configuration::hasSweepFx(StateMap* map)
{
    return boolFromText(configurationValue(map, "SweepFx"));
}

bool Configuration::autoAnalysisEnabled(StateMap* map)
{
    return boolFromText(configurationValue(map, "AutoAnalysisEnabled"));
}

QString Configuration::skin(StateMap* map)
{
    return configurationValue(map, "Skin").toString();
}

QString Configuration::productName(StateMap* map)
{
    return configurationValue(map, "ProductName").toString();
}

QString Configuration::name(StateMap* map)
{
    return configurationValue(map, "Name").toString();
}

bool Configuration::masterlessSync(StateMap* map)
{
    return boolFromText(configurationValue(map, "MasterlessSync"));
}

QString Configuration::micAttenuation(StateMap* map)
{
    return configurationValue(map, "MicAttenuation").toString();
}

bool Configuration::isPlayerOrConsole(StateMap* map)
{
    return isPlayer(map) || isConsole(map);
}

QString Configuration::sweepFxDefault(StateMap* map)
{
    if (!hasSweepFx(map))
        return QString();
    return configurationValue(map, "SweepFx/Default").toString();
}

QString Configuration::deviceSerialTemplateArgument(StateMap* map)
{
    const QVariant value = configurationValue(map, "DeviceSerialTemplateArgument");
    if (value.isValid())
        return value.toString();
    qDebug() << "static QString Configuration::deviceSerialTemplateArgument(StateMap*)"
             << "No serial found in the Configuration; Passing through wildcard serial";
    return QStringLiteral("[0-9A-F]{4}");
}

bool Configuration::isWM58(StateMap* map)
{
    return nameIs(map, ProductNames::WM58);
}

bool Configuration::isTB36(StateMap* map)
{
    return nameIs(map, ProductNames::TB36);
}

bool Configuration::isTB31(StateMap* map)
{
    static const bool answer = nameIs(map, ProductNames::TB31);
    return answer;
}

bool Configuration::isUnideck(StateMap* map)
{
    static const bool answer = nameIs(map, ProductNames::Unideck);
    return answer;
}

bool Configuration::isKS41(StateMap* map)
{
    static const bool answer = nameIs(map, ProductNames::KS41);
    return answer;
}

bool Configuration::isKIVDJ(StateMap* map)
{
    static const bool answer = nameIs(map, ProductNames::KIVDJ);
    return answer;
}

bool Configuration::isTF31(StateMap* map)
{
    static const bool answer = nameIs(map, ProductNames::TF31);
    return answer;
}

bool matchesDeviceSerialTemplate(StateMap* map, const QString& serial)
{
    const QRegularExpression pattern(
        QStringLiteral("^A1[0-9A-F]{4}%1[0-9A-F]{5}$").arg(Configuration::deviceSerialTemplateArgument(map)));
    if (!pattern.isValid())
        return false;
    const QRegularExpressionMatch match = pattern.match(serial);
    return match.hasMatch() && match.capturedStart() == 0;
}
