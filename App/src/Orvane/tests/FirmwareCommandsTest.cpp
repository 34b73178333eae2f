// The attached controllers' firmware check and serial numbers against
// stand-ins of the unit's tools, put first on PATH: a controller in DFU mode
// quits the program with UpdateFirmware, a hanging tool is ended within its
// bound, and a controller's valid serial number wins over the unit's and is
// stored as "serial#" through fw_setenv's arguments, never a shell.
#include "Orvane/MidiDeviceControl.h"
#include "Orvane/OrvanePaths.h"
#include "Orvane/QuitReasons.h"
#include "Orvane/UnitCommands.h"
#include "Orvane/tests/TestApplication.h"

#include "Devices/fake/FakeMidiDevices.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
const char* const kController = "Zelto Surface";
const char* const kSysExStart = "F0 00 20 7F 10";

// A folder of stand-in tools first on PATH for the object's life.
class FakeTools
{
public:
    FakeTools()
        : m_oldPath(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_oldPath);
        setUnitSerial("");
        write("fw_printenv", "#!/bin/sh\nprintf 'serial#=%s\\n' \"$(cat '" + envFile() + "')\"\n");
        write("fw_setenv", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile() + "'\nprintf '%s' \"$2\" > '"
                               + envFile() + "'\n");
        setDfuOutput("");
    }
    ~FakeTools() { qputenv("PATH", m_oldPath); }

    void setUnitSerial(const QByteArray& serial) { writeFile(envFile(), serial); }
    QByteArray unitSerial() const { return readFile(envFile()); }
    // The arguments fw_setenv was last run with; empty when it never ran.
    QByteArray setenvArguments() const { return readFile(argsFile()); }
    void clearSetenvArguments() const { QFile::remove(QString::fromUtf8(argsFile())); }
    void setDfuOutput(const QByteArray& output)
    {
        writeFile(m_bin.filePath("dfu-output"), output);
        write("dfu-util", "#!/bin/sh\n[ \"$1\" = -l ] && cat '" + m_bin.filePath("dfu-output").toUtf8() + "'\n");
    }
    void setDfuScript(const QByteArray& script) { write("dfu-util", script); }
    // A program on PATH that leaves a mark when anything runs it.
    QString plantProgram(const char* name)
    {
        const QString mark = m_bin.filePath(QString(name) + ".ran");
        write(name, "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\n");
        return mark;
    }

private:
    QByteArray envFile() const { return m_bin.filePath("env").toUtf8(); }
    QByteArray argsFile() const { return m_bin.filePath("setenv-arguments").toUtf8(); }
    static void writeFile(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(contents);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const char* name, const QByteArray& script)
    {
        const QString path = m_bin.filePath(name);
        writeFile(path, script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};

// Answers with the devices the test made.
class FakeIdentifier : public MidiDeviceIdentifier
{
public:
    FakeIdentifier()
        : MidiDeviceIdentifier(kiv::refptr<kivDeviceManager>(), {}, {})
    {
    }
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> identify() override { return devices; }
    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> devices;
};

// An identity reply of 36 parts: version bytes 01 02 0a 03 at 11 to 14 and
// the serial's ASCII codes from 20 on (zero bytes after a short one).
std::string identityReply(const QByteArray& serial)
{
    QStringList parts;
    for (int i = 0; i < 36; ++i)
        parts << QStringLiteral("0x00");
    parts[0] = "0xf0";
    parts[1] = "0x7e";
    parts[3] = "0x06";
    parts[11] = "0x01";
    parts[12] = "0x02";
    parts[13] = "0x0a";
    parts[14] = "0x03";
    for (int i = 0; i < serial.size() && 20 + i <= 34; ++i)
        parts[20 + i] = QStringLiteral("0x%1").arg(uint8_t(serial[i]), 2, 16, QLatin1Char('0'));
    parts[35] = "0xf7";
    return parts.join(' ').toStdString();
}

QByteArray quitReasonRecorded()
{
    QFile file(OrvanePaths::quitReasonFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

class FirmwareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map = kiv::testing::makeTestStateMap();
        client = kiv::makeRef<StateNode>(nullptr, "Client", map);
        kivDeviceDescription description;
        description.name = kController;
        description.classFlags = MidiDeviceIdentifier::kMidiClass;
        known = {description};
        QuitReasons::setCurrent(QuitReasons::Poweroff);
    }
    void TearDown() override { QuitReasons::setCurrent(QuitReasons::Poweroff); }

    // A package whose version the controller already runs.
    void writePackage(bool writeSerial)
    {
        QDir(firmware.path()).mkpath(kController);
        QFile file(firmware.filePath(QString(kController) + "/firmware.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"filename": "fw.bin", "version": "12.a3", "type": "bin",
                                     "write-serial": %1, "serial-sysex-start": "%2"})")
                       .arg(writeSerial ? "true" : "false", kSysExStart)
                       .toUtf8());
    }
    kiv::refptr<kivIdentifiedMidiDevice> plugController(const QByteArray& serial)
    {
        auto device = kiv::makeRef<kivIdentifiedMidiDevice>();
        device->m_name = kController;
        device->attributes["InquiryResponse"] = identityReply(serial);
        out = kiv::makeRef<FakeMidiOutDevice>("Midi::Out::Zelto");
        device->outputs.push_back(kiv::makeRef<kivIdentifiedMidiOutPort>(out));
        identifier.devices = {device};
        return device;
    }
    QString text(const char* name) const
    {
        return map->getProperty(std::string("/Client/MidiDeviceControl/") + name)->getTranslator<StringTranslator>()->string();
    }

    TestApplication::ScopedRoot root;
    FakeTools tools;
    QTemporaryDir firmware;
    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> client;
    std::vector<kivDeviceDescription> known;
    FakeIdentifier identifier;
    kiv::refptr<FakeMidiOutDevice> out;
};

TEST_F(FirmwareTest, ADfuLineQuitsWithUpdateFirmware)
{
    struct Case
    {
        const char* name;
        QByteArray output;
        bool quits;
    } cases[] = {
        {"a controller in DFU mode",
         "dfu-util 0.11\n\nFound DFU: [0483:df11] ver=2200, devnum=5, cfg=1, intf=0, path=\"1-1\", alt=0, "
         "name=\"@Internal Flash\", serial=\"3478\"\n",
         true},
        {"the marker not at the start of the line",
         "dfu-util 0.11\nDeprecated:  Found DFU: [0483:df11] ver=2200, alt=0, name=\"@Internal Flash\", "
         "serial=\"3478\"\n",
         false},
        {"no controller", "dfu-util 0.11\n", false},
    };
    for (const Case& c : cases) {
        QuitReasons::setCurrent(QuitReasons::Poweroff);
        QFile::remove(OrvanePaths::quitReasonFile());
        tools.setDfuOutput(c.output);
        plugController("A1123427F012345");
        writePackage(false);
        auto control = kiv::makeRef<MidiDeviceControl>(client.get(), &identifier, known, firmware.path());
        EXPECT_EQ(QuitReasons::current() == QuitReasons::UpdateFirmware, c.quits) << c.name;
        EXPECT_EQ(quitReasonRecorded(), c.quits ? QByteArray("UpdateFirmware") : QByteArray("<none>")) << c.name;
        // A DFU controller ends the check before any version is read.
        EXPECT_EQ(text(kController), c.quits ? "" : "12.a3") << c.name;
        control->detach(false);
    }
}

TEST_F(FirmwareTest, AHangingDfuToolIsEndedWithinItsBound)
{
    tools.setDfuScript("#!/bin/sh\nsleep 30\n");
    QElapsedTimer timer;
    timer.start();
    auto control = kiv::makeRef<MidiDeviceControl>(client.get(), &identifier, known, firmware.path());
    EXPECT_LT(timer.elapsed(), qint64(UnitCommands::kDefaultTimeoutMs + 3000));
    EXPECT_NE(QuitReasons::current(), QuitReasons::UpdateFirmware);
    control->detach(false);
}

TEST_F(FirmwareTest, ControllerSerialWinsAndIsStoredAsTheUnitSerial)
{
    const QByteArray controllerSerial = "A1123427F012345";
    const QByteArray unitSerial = "A1ABCDEF0123456";
    struct Case
    {
        const char* name;
        QByteArray controller, unit;
        QByteArray storedUnit;      // the boot environment afterwards
        QByteArray setenvArguments; // empty: fw_setenv did not run
        bool sysexSent;
        QByteArray published;       // StmSerialNumber
    } cases[] = {
        {"the controller's valid serial wins", controllerSerial, unitSerial, controllerSerial,
         "serial#\n" + controllerSerial + "\n", false, controllerSerial},
        {"an empty unit serial takes the controller's", controllerSerial, "", controllerSerial,
         "serial#\n" + controllerSerial + "\n", false, controllerSerial},
        {"a controller without one gets the unit's", "", unitSerial, unitSerial, "", true, unitSerial},
        {"equal and valid: nothing written", controllerSerial, controllerSerial, controllerSerial, "", false,
         controllerSerial},
        {"neither valid: nothing written", "a1bad", "x; touch /tmp/owned", "x; touch /tmp/owned", "", false, "a1bad"},
    };
    for (const Case& c : cases) {
        tools.setUnitSerial(c.unit);
        tools.clearSetenvArguments();
        writePackage(true);
        plugController(c.controller);
        auto control = kiv::makeRef<MidiDeviceControl>(client.get(), &identifier, known, firmware.path());
        EXPECT_EQ(tools.unitSerial(), c.storedUnit) << c.name;
        if (c.setenvArguments.isEmpty()) {
            EXPECT_TRUE(tools.setenvArguments().isEmpty()) << c.name << ": " << tools.setenvArguments().constData();
        } else {
            EXPECT_EQ(tools.setenvArguments(), c.setenvArguments) << c.name;
        }
        EXPECT_EQ(text("StmSerialNumber"), QString::fromLatin1(c.published)) << c.name;
        EXPECT_EQ(text("DeviceSerialNumber"), QString::fromLatin1(c.storedUnit)) << c.name;
        const auto sent = out->sent();
        EXPECT_EQ(sent.size(), c.sysexSent ? 1u : 0u) << c.name;
        if (c.sysexSent && sent.size() == 1) {
            std::vector<uint8_t> expected{0xF0, 0x00, 0x20, 0x7F, 0x10};
            for (char ch : c.unit)
                expected.push_back(uint8_t(ch));
            expected.push_back(0x00); // 15 characters and one zero fill the 16-byte field
            expected.push_back(0xF7);
            EXPECT_EQ(sent.front(), expected) << c.name;
        }
        control->detach(false);
    }
}

// A controller's identity reply is outside input. Where the product's serial
// template lets more than hexadecimal digits through, a serial with a quote
// would have ended the quoted argument of a shell command line and run the
// rest as a command; as an argument of its own it is stored as it stands.
TEST_F(FirmwareTest, ASerialWithAQuoteRunsNothing)
{
    map->getProperty("/Configuration/DeviceSerialTemplateArgument")->set(State::makeStringLiteral(".*"), true);
    const QString mark = tools.plantProgram("xABCDE");
    const QByteArray serial = "A11234';x'ABCDE"; // 15 characters, valid under ".*"
    tools.setUnitSerial("");
    writePackage(true);
    plugController(serial);
    auto control = kiv::makeRef<MidiDeviceControl>(client.get(), &identifier, known, firmware.path());
    EXPECT_FALSE(QFile::exists(mark)) << "nothing of the serial ran";
    EXPECT_EQ(tools.setenvArguments(), "serial#\n" + serial + "\n");
    EXPECT_EQ(tools.unitSerial(), serial);
    control->detach(false);
}

TEST(Firmware, VersionNumbersAndPackages)
{
    struct VersionCase
    {
        const char* text;
        float number;
    } versions[] = {{"1.10", 1.16f}, {"2.9", 2.9f}, {"3.0A", 3.1f}, {"1.01", 1.1f}, {"x", 0.0f}, {"7", 7.0f}};
    for (const VersionCase& c : versions)
        EXPECT_FLOAT_EQ(firmwareVersionNumber(c.text), c.number) << c.text;

    struct PackageCase
    {
        const char* json;
        bool valid;
    } packages[] = {
        {R"({"filename": "f", "version": "1", "type": "DFU", "alt-names": ["a"], "stop-command": "s"})", true},
        {R"({"filename": "f", "version": "1", "type": "dfu", "stop-command": "s"})", false},
        {R"({"filename": "f", "version": "1", "type": "dfu", "alt-names": [""], "stop-command": "s"})", false},
        {R"({"filename": "f", "version": "1", "type": "dfu", "alt-names": ["a"]})", false},
        {R"({"filename": "f", "version": "1", "type": "rbin"})", true},
        {R"({"filename": "f", "version": "1", "type": "hex"})", false},
        {R"({"version": "1", "type": "bin"})", false},
        {R"({"filename": "f", "type": "bin"})", false},
        {R"({"filename": "f", "version": "1", "type": "bin")", false},
    };
    for (const PackageCase& c : packages) {
        QTemporaryDir folder;
        QFile file(folder.filePath("firmware.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.json);
        file.close();
        FirmwareInfo info;
        EXPECT_EQ(readFirmwareInfo(info, folder.path()), c.valid) << c.json;
    }
}
} // namespace
