#pragma once

#include <QString>
#include <QVariant>

class StateMap;

// Static accessors of the product configuration under "/Configuration".
//
// Any thread. Every accessor takes the state map (which may be null) and reads one
// key's text; a null map or a missing key answers false, 0 or the empty text.
// None ever creates a property. Booleans: false for a missing key, an empty text,
// "0" or "false" in any case; true for every other text.
class Configuration
{
public:
    Configuration() = delete;

    static bool hasDemoTracks(StateMap* map);
    static bool hasSpeakers(StateMap* map);
    static bool hasNetworkFileTransfer(StateMap* map);
    static unsigned defaultBufferSize(StateMap* map);
    static bool hasDefaultBufferSize(StateMap* map);
    static bool isInternalMixerMode(StateMap* map);
    static bool hasMixer(StateMap* map);
    static bool autoSelectSingleSource(StateMap* map);
    static bool hasQRL5400Support(StateMap* map);
    static bool indicatePlayed(StateMap* map);
    static bool isConsole(StateMap* map);
    static bool isPlayer(StateMap* map);
    static bool quantizeIncludesOffState(StateMap* map);
    static bool hideBrowserOnTrackLoad(StateMap* map);
    static bool rampDownTimePerLayer(StateMap* map);
    static bool rampDownTimePerDeck(StateMap* map);
    static bool hasMotorizedPlatters(StateMap* map);
    static bool hasDeckLayers(StateMap* map);
    static unsigned numberOfDecks(StateMap* map);
    static bool hasPreview(StateMap* map);
    static bool hasBattery(StateMap* map);
    static bool hasLimiter(StateMap* map);
    static bool hasMeter(StateMap* map);
    static bool lockDeckType(StateMap* map);
    static bool hasChannelVolumeControl(StateMap* map);
    static bool hasZoneOut(StateMap* map);
    static bool hasCueChannel(StateMap* map);
    static bool hasDJFx(StateMap* map);
    static bool hasRecorder(StateMap* map);
    static bool hasSweepFx(StateMap* map);
    static bool autoAnalysisEnabled(StateMap* map);
    static QString skin(StateMap* map);
    static QString productName(StateMap* map);
    static QString name(StateMap* map);
    static bool masterlessSync(StateMap* map);
    static QString micAttenuation(StateMap* map);
    static bool isPlayerOrConsole(StateMap* map);
    // Empty without reading the key when there is no sweep effect.
    static QString sweepFxDefault(StateMap* map);
    // The product's part of controller serial numbers; a wildcard when the key is missing.
    static QString deviceSerialTemplateArgument(StateMap* map);

    // The configuration's name compared with a known product name. WM58 and TB36
    // read the map at every call; the others keep their first answer for the
    // process life, so they are asked only after the configuration was loaded.
    static bool isWM58(StateMap* map);
    static bool isTB36(StateMap* map);
    static bool isTB31(StateMap* map);
    static bool isUnideck(StateMap* map);
    static bool isKS41(StateMap* map);
    static bool isKIVDJ(StateMap* map);
    static bool isTF31(StateMap* map);

    // Conversions of a configuration text, as the accessors apply them.
    static bool boolFromText(const QVariant& text);
    static unsigned unsignedFromText(const QVariant& text);
};

// The serial-number check of an attached controller's firmware: "A1", four hex
// digits, the product's template part, five hex digits (upper case).
bool matchesDeviceSerialTemplate(StateMap* map, const QString& serial);

// Product names the configuration names are compared with.
namespace ProductNames
{
extern const QString TF27, TF28, TF31, TF33, TF34, KIVDJ, KS41, Unideck, TB31, TB36, WM58;
}
