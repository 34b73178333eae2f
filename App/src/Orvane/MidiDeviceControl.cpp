#include "Orvane/MidiDeviceControl.h"

#include "Orvane/Configuration.h"
#include "Orvane/OrvaneScriptRoot.h"
#include "Orvane/UnitCommands.h"

#include "Devices/kivMidiMessage.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

namespace
{
Q_LOGGING_CATEGORY(lcKivMidiDeviceControl, "kiv.midi.device.control", QtWarningMsg)

const char* const kInquiryResponse = "InquiryResponse";
const int kSerialFirstByte = 20;
const int kSerialLastByte = 34;
const int kSerialFieldBytes = 16;

// The parts of an identity reply: every "0x" removed, split at single blanks
// (empty parts count).
QStringList replyParts(const kivIdentifiedDevice& device)
{
    const auto found = device.attributes.find(kInquiryResponse);
    if (found == device.attributes.end())
        return {};
    QString text = QString::fromStdString(found->second);
    text.remove(QStringLiteral("0x"));
    return text.split(QLatin1Char(' '));
}

bool isIdentityReply(const QStringList& parts)
{
    return parts.size() > 3 && parts.at(1) == QLatin1String("7e") && parts.at(3) == QLatin1String("06");
}

bool hasDeviceAttribute(const kivIdentifiedDevice& device, const char* key)
{
    return device.attributes.find(key) != device.attributes.end();
}

QString deviceAttribute(const kivIdentifiedDevice& device, const char* key)
{
    const auto found = device.attributes.find(key);
    return found == device.attributes.end() ? QString() : QString::fromStdString(found->second);
}
} // namespace

bool readFirmwareInfo(FirmwareInfo& info, const QString& folder)
{
    const QDir dir(folder);
    qDebug() << "Looking for Firmware at:" << dir.absolutePath();
    QFile file(dir.filePath(QStringLiteral("firmware.json")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonObject json = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "Error parsing info file:" << error.errorString() << "(" << error.offset << ")";
        return false;
    }
    const QString fileName = json.value(QStringLiteral("filename")).toString();
    if (fileName.isEmpty()) {
        qWarning() << "No filename in info file!";
        return false;
    }
    info.filePath = QFileInfo(dir, fileName).absoluteFilePath();
    if (!QFileInfo::exists(info.filePath))
        qWarning() << "Firmware file could not be found (" << info.filePath << ")";
    info.version = json.value(QStringLiteral("version")).toString();
    if (info.version.isEmpty()) {
        qWarning() << "Firmware did not specify version!";
        return false;
    }
    info.minVersion = json.value(QStringLiteral("min-version")).toString();
    info.deviceToFlash = json.value(QStringLiteral("deviceToFlash")).toString();
    const QString type = json.value(QStringLiteral("type")).toString();
    const QString lowerType = type.toLower();
    if (lowerType == QLatin1String("dfu")) {
        info.type = FirmwareInfo::Dfu;
        const QJsonArray altNames = json.value(QStringLiteral("alt-names")).toArray();
        if (altNames.isEmpty()) {
            qWarning() << "Firmware did not specify any alt-names!";
            return false;
        }
        for (const QJsonValue& value : altNames) {
            const QString name = value.toVariant().toString();
            if (name.isEmpty()) {
                qWarning() << "Firmware did specify empty alt-name!";
                return false;
            }
            info.altNames << name;
        }
        info.stopCommand = json.value(QStringLiteral("stop-command")).toString();
        if (info.stopCommand.isEmpty()) {
            qWarning() << "Firmware did not specify a stop command!";
            return false;
        }
    } else if (lowerType == QLatin1String("bin")) {
        info.type = FirmwareInfo::Bin;
    } else if (lowerType == QLatin1String("rbin")) {
        info.type = FirmwareInfo::Rbin;
    } else {
        qWarning() << "Invalid firmware type (" << type << ")";
        return false;
    }
    for (const QJsonValue& value : json.value(QStringLiteral("start-sysex")).toArray()) {
        const QString text = value.toString();
        if (!text.isEmpty())
            info.startSysex << text;
    }
    info.writeSerial = json.value(QStringLiteral("write-serial")).toBool(false);
    info.serialSysexStart = json.value(QStringLiteral("serial-sysex-start")).toString();
    return true;
}

float firmwareVersionNumber(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    bool ok = false;
    int major = parts.value(0).toInt(&ok, 16);
    if (!ok)
        major = 0;
    if (parts.size() < 2)
        return float(major);
    int minor = parts.at(1).toInt(&ok, 16);
    if (!ok)
        minor = 0;
    return float(major) + (QStringLiteral("0.") + QString::number(minor)).toFloat();
}

QString inquiryFirmwareVersion(const kivIdentifiedDevice& device, int position)
{
    const QStringList parts = replyParts(device);
    if (parts.size() <= position + 4 || !isIdentityReply(parts))
        return QString();
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(position + i).toInt(&ok, 16);
        if (!ok)
            return QString();
    }
    if (hasDeviceAttribute(device, "RbinVersionFormat"))
        return QStringLiteral("%1.%2.%3.%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
    return QStringLiteral("%1%2.%3%4")
        .arg(values[0], 0, 16)
        .arg(values[1], 0, 16)
        .arg(values[2], 0, 16)
        .arg(values[3], 0, 16);
}

QString inquirySerialNumber(const kivIdentifiedDevice& device)
{
    const QStringList parts = replyParts(device);
    if (parts.size() <= kSerialLastByte + 1 || !isIdentityReply(parts))
        return QString();
    QByteArray serial;
    for (int i = kSerialFirstByte; i <= kSerialLastByte; ++i) {
        const QByteArray bytes = QByteArray::fromHex(parts.at(i).toLatin1());
        const int zero = bytes.indexOf('\0');
        serial += zero < 0 ? bytes : bytes.left(zero);
    }
    return QString::fromLocal8Bit(serial);
}

MidiDeviceControl::MidiDeviceControl(StateNode* parent, MidiDeviceIdentifier* identifier,
                                     const std::vector<kivDeviceDescription>& knownDevices,
                                     const QString& firmwareRoot)
    : StateNode(parent, "MidiDeviceControl", parent->stateMap())
    , m_identifier(identifier)
    , m_firmwareRoot(firmwareRoot)
{
    m_missingDevices = createProperty("MissingDeviceList", State::fromQStringList({}, 0), 0);
    m_startFirmwareUpdate = createProperty("StartFirmwareUpdate", State::makeTwoState("", "", 0), Observe);
    m_deviceSerialNumber = createProperty("DeviceSerialNumber", State::makeString(), 0);
    m_stmSerialNumber = createProperty("StmSerialNumber", State::makeString(), 0);
    for (const kivDeviceDescription& description : knownDevices) {
        if ((description.classFlags & MidiDeviceIdentifier::kMidiClass) == 0)
            continue;
        m_expectedDevices.push_back(description);
        createProperty(description.name, State::makeString(), Listed);
    }
    checkDevices();
    if (!m_expectedDevices.empty())
        QTimer::singleShot(kMissingDeviceTimeoutMs, Qt::CoarseTimer, this, &MidiDeviceControl::timeOut);
}

MidiDeviceControl::~MidiDeviceControl()
{
    m_stmSerialNumber.reset();
    m_deviceSerialNumber.reset();
    m_startFirmwareUpdate.reset();
    m_missingDevices.reset();
}

QStringList MidiDeviceControl::expectedDeviceNames() const
{
    QStringList names;
    for (const kivDeviceDescription& description : m_expectedDevices)
        names << QString::fromStdString(description.name);
    return names;
}

QString MidiDeviceControl::deviceVersion(const QString& deviceName) const
{
    const auto text = stateMap()->getProperty(getPath() + "/" + deviceName.toStdString())->getTranslator<StringTranslator>();
    return text ? text->string() : QString();
}

bool dfuListingShowsDevice(const QByteArray& listing)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Found DFU:.*alt=([0-9]),.*name=\"(.*)\",.*serial=\"(.*)\""));
    const QStringList lines = QString::fromLocal8Bit(listing).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (pattern.match(line).hasMatch()) {
            qDebug() << "Found DFU device " << line;
            qDebug() << "There are devices present which are in DFU mode. Going to FirmwareUpdater immediately";
            return true;
        }
    }
    return false;
}

bool MidiDeviceControl::dfuDeviceWaiting()
{
    // The tool is waited for on the main thread: within a bound, so that a
    // hanging tool cannot stop the start-up.
    return dfuListingShowsDevice(UnitCommands::run(UnitCommands::dfuUtil(), {QStringLiteral("-l")}).standardOutput);
}

void MidiDeviceControl::checkDevices()
{
    if (dfuDeviceWaiting()) {
        quitAndStartFirmwareUpdate();
        return;
    }
    if (m_expectedDevices.empty() || !m_identifier)
        return;
    const std::vector<kiv::refptr<kivIdentifiedMidiDevice>> identified = m_identifier->identify();
    std::vector<bool> found(m_expectedDevices.size(), false);
    for (size_t e = 0; e < m_expectedDevices.size(); ++e) {
        for (const kiv::refptr<kivIdentifiedMidiDevice>& device : identified) {
            if (!device || device->name() != m_expectedDevices[e].name)
                continue;
            found[e] = true;
            const QString name = QString::fromStdString(device->name());
            const QString version = inquiryFirmwareVersion(*device, kVersionPosition);
            if (const auto text =
                    stateMap()->getProperty(getPath() + "/" + device->name())->getTranslator<StringTranslator>())
                text->setString(version);
            if (needsFirmwareUpdate(name, version)) {
                quitAndStartFirmwareUpdate();
                continue;
            }
            FirmwareInfo info;
            if (readFirmwareInfo(info, m_firmwareRoot + QDir::separator() + name) && info.writeSerial)
                synchroniseSerial(*device, info);
        }
    }
    for (const kiv::refptr<kivIdentifiedMidiDevice>& device : identified) {
        if (!device || !hasDeviceAttribute(*device, "AdditionalDevices"))
            continue;
        for (const QString& entry : deviceAttribute(*device, "AdditionalDevices").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList fields = entry.split(QLatin1Char(','));
            bool ok = true;
            const int position = fields.size() > 1 ? fields.at(1).toInt(&ok) : 0;
            // An entry whose position is not a number names no byte of the reply.
            if (!ok)
                continue;
            if (needsFirmwareUpdate(fields.at(0), inquiryFirmwareVersion(*device, position)))
                quitAndStartFirmwareUpdate();
        }
    }
    std::vector<kivDeviceDescription> stillExpected;
    for (size_t e = 0; e < m_expectedDevices.size(); ++e)
        if (!found[e])
            stillExpected.push_back(m_expectedDevices[e]);
    m_expectedDevices = std::move(stillExpected);
}

bool MidiDeviceControl::needsFirmwareUpdate(const QString& deviceName, const QString& deviceVersion) const
{
    FirmwareInfo info;
    if (!readFirmwareInfo(info, m_firmwareRoot + QDir::separator() + deviceName))
        return false;
    qCDebug(lcKivMidiDeviceControl) << "firmware version:" << info.version << "; device verison:" << deviceVersion;
    if (info.version == deviceVersion)
        return false;
    if (!info.minVersion.isEmpty() && firmwareVersionNumber(deviceVersion) < firmwareVersionNumber(info.minVersion)) {
        qCDebug(lcKivMidiDeviceControl) << "found device:" << deviceName << "version mismatch; but too old to update";
        return false;
    }
    qCDebug(lcKivMidiDeviceControl) << "found device:" << deviceName << "version mismatch; starting updater";
    return true;
}

void MidiDeviceControl::quitAndStartFirmwareUpdate()
{
    if (QuitReasons::current() != QuitReasons::UpdateFirmware) {
        QuitReasons::setCurrent(QuitReasons::UpdateFirmware);
        recordQuitReason(QuitReasons::UpdateFirmware);
    }
    QCoreApplication::quit();
    // A quit before the event loop runs is lost: it is repeated until the
    // loop has ended.
    QTimer::singleShot(kQuitRepeatMs, Qt::PreciseTimer, this, &MidiDeviceControl::quitAndStartFirmwareUpdate);
}

void MidiDeviceControl::timeOut()
{
    checkDevices();
    if (!m_expectedDevices.empty())
        populateMissingDeviceListProperty();
}

void MidiDeviceControl::populateMissingDeviceListProperty() const
{
    QStringList missing;
    for (const kivDeviceDescription& description : m_expectedDevices) {
        if (!description.required)
            continue;
        const QString name = QString::fromStdString(description.name);
        missing << QStringLiteral("%1 (%2)").arg(name, deviceVersion(name));
    }
    qCDebug(lcKivMidiDeviceControl) << "void MidiDeviceControl::populateMissingDeviceListProperty() const"
                                    << "Devices did not show up." << missing;
    if (const auto list = m_missingDevices->getTranslator<StringListTranslator>())
        list->setEntries(missing);
}

void MidiDeviceControl::stateChanged(Property* property)
{
    if (property != m_startFirmwareUpdate.get())
        return;
    const auto start = property->getTranslator<TwoStateTranslator>();
    if (start && start->state())
        quitAndStartFirmwareUpdate();
}

bool MidiDeviceControl::isValidSerial(const QString& serial) const
{
    return matchesDeviceSerialTemplate(stateMap().get(), serial);
}

void MidiDeviceControl::synchroniseSerial(const kivIdentifiedMidiDevice& device, const FirmwareInfo& info)
{
    const QString controllerSerial = inquirySerialNumber(device);
    const QString unitSerial = UnitCommands::readUnitSerialNumber();
    const bool same = controllerSerial == unitSerial;
    const bool controllerValid = isValidSerial(controllerSerial);
    const bool unitValid = isValidSerial(unitSerial);
    QString published = controllerSerial;
    if (!controllerValid && unitValid) {
        writeSerialToStm(unitSerial, device, info);
        published = unitSerial;
    }
    if (controllerValid && !(same && unitValid))
        writeSerialToDevice(controllerSerial);
    if (const auto text = m_deviceSerialNumber->getTranslator<StringTranslator>())
        text->setString(UnitCommands::readUnitSerialNumber());
    if (const auto text = m_stmSerialNumber->getTranslator<StringTranslator>())
        text->setString(published);
}

void MidiDeviceControl::writeSerialToDevice(const QString& serial) const
{
    const char* const function = "void MidiDeviceControl::writeSerialToDevice(const QString&) const";
    qDebug() << function;
    // The serial passed the serial pattern, and it travels as one argument of
    // the tool, never through a shell.
    if (!isValidSerial(serial))
        return;
    qDebug() << function << UnitCommands::writeUnitSerialNumber(serial);
    qDebug() << function << "Current Serial is:" << UnitCommands::readUnitSerialNumber();
}

void MidiDeviceControl::writeSerialToStm(const QString& serial, const kivIdentifiedMidiDevice& device,
                                         const FirmwareInfo& info) const
{
    qDebug() << "void MidiDeviceControl::writeSerialToStm(const QString&, const kiv::refptr<kivIdentifiedDevice>&, "
                "const FirmwareInfo&) const";
    QStringList bytes = info.serialSysexStart.split(QLatin1Char(' '));
    for (const QChar character : serial)
        bytes << QStringLiteral("%1").arg(character.unicode() > 255 ? 0 : character.unicode(), 2, 16, QLatin1Char('0'));
    for (int i = int(serial.size()); i < kSerialFieldBytes; ++i)
        bytes << QStringLiteral("00");
    bytes << QStringLiteral("F7");
    const std::vector<uint8_t> message = parseSysExText(bytes.join(QLatin1Char(' ')).toStdString());
    // A start text that is not a list of byte values leaves only the framing:
    // nothing is sent rather than a message the controller cannot read.
    if (message.size() <= 2) {
        qWarning() << "Serial SysEx of" << QString::fromStdString(device.name()) << "is unusable:"
                   << info.serialSysexStart;
    } else {
        for (const kiv::refptr<kivIdentifiedMidiOutPort>& port : device.outputs)
            if (const kiv::refptr<kivMidiOutDevice> output = port ? port->device() : nullptr)
                output->sendMessage(message);
    }
    closePorts(device);
}

void MidiDeviceControl::closePorts(const kivIdentifiedMidiDevice& device)
{
    for (const kiv::refptr<kivIdentifiedMidiInPort>& port : device.inputs)
        if (const kiv::refptr<kivMidiInDevice> input = port ? port->device() : nullptr)
            input->stop();
}
