#include "Rovuve/Audio/Host/KnownDeviceList.h"
#include "Rovuve/Audio/Host/KnownDevicesFile.h"
#include "Rovuve/Audio/Host/kivIdentifiedDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using KnownDevicesFile::parse;

TEST(KnownDevicesFile, DevicesTheirClassesInfoAndIdentityRequests)
{
    const auto contents = parse(R"(<?xml version="1.0"?>
<AnyRoot>
  <IdRequest message="F0 7E 7F 06 01 F7"/>
  <Device vendorId="1a2b" deviceId="ffffffff00000042" realName="Halden MX4" type=" USB " hasMidiKeyboard="true">
    <class name="MIDI ">
      <property name="DeviceInquiryResponse" value="7E ?? 06 02 47"/>
      <property name="DeviceInquiryResponse" value="second loses"/>
    </class>
    <class name="midi"><property name="Other" value="second class of one flag loses"/></class>
    <class name="audio"><property name="empty" value=""/></class>
    <info>
      <property name="AssignmentFileName" value="Halden MX4"/>
      <property name="" value="nameless"/>
    </info>
    <extra><IdRequest message="7E 00"/></extra>
  </Device>
  <Device deviceId="0102030405060708" vendorId="99" type="firewire" required="TRUE" realName="Wire"/>
  <Device vendorId="nothex" deviceId="" type="bluetooth" required="true"/>
  <Group><Device realName="nested below another element"/></Group>
</AnyRoot>)");
    EXPECT_TRUE(contents.error.isEmpty()) << contents.error.toStdString();
    EXPECT_EQ(contents.identityRequests, (std::vector<std::string>{"F0 7E 7F 06 01 F7", "7E 00"}));
    ASSERT_EQ(contents.devices.size(), 3u);

    const kivDeviceDescription& mx4 = contents.devices[0];
    EXPECT_EQ(mx4.name, "Halden MX4");
    EXPECT_EQ(mx4.vendorId, 0x1a2bu);
    EXPECT_EQ(mx4.deviceId, 0x42u) << "the low half of the 64-bit id";
    EXPECT_EQ(mx4.connectionType, 1);
    EXPECT_TRUE(mx4.hasMidiKeyboard);
    EXPECT_TRUE(mx4.required) << "required unless it says otherwise";
    EXPECT_EQ(mx4.classFlags, KnownDevicesFile::kMidiClass | KnownDevicesFile::kAudioClass);
    EXPECT_EQ(mx4.settingsByKind.count(KnownDevicesFile::kAudioClass), 0u) << "no usable property";
    EXPECT_EQ(mx4.settingsByKind.at(KnownDevicesFile::kMidiClass),
              (std::map<std::string, std::string>{{"DeviceInquiryResponse", "7E ?? 06 02 47"}}));
    EXPECT_EQ(mx4.attributes, (std::map<std::string, std::string>{{"AssignmentFileName", "Halden MX4"}}));

    const kivDeviceDescription& wire = contents.devices[1];
    EXPECT_EQ(wire.connectionType, 2);
    EXPECT_EQ(wire.vendorId, 0x05060708u) << "FireWire: the low half is the vendor";
    EXPECT_EQ(wire.deviceId, 0x01020304u);
    EXPECT_FALSE(wire.required) << "only \"true\" exactly";

    const kivDeviceDescription& unknown = contents.devices[2];
    EXPECT_EQ(unknown.name, "Unknown");
    EXPECT_EQ(unknown.vendorId, 0u);
    EXPECT_EQ(unknown.deviceId, 0u);
    EXPECT_EQ(unknown.connectionType, 0);
    EXPECT_TRUE(unknown.required);
}

TEST(KnownDevicesFile, AFileThatIsMissingOrDoesNotParseLoadsNothing)
{
    const auto broken = parse("<Root><IdRequest message=\"7E\"/><Device realName=\"x\">");
    EXPECT_FALSE(broken.error.isEmpty());

    QTemporaryDir dir;
    kivDeviceIdentifier identifier(nullptr);
    const struct
    {
        const char* name;
        QByteArray text; // null: no file
        size_t devices;
    } cases[] = {
        {"", QByteArray(), 0},
        {"missing.xml", QByteArray(), 0},
        {"broken.xml", "<Root><IdRequest message=\"7E\"/><Device realName=\"x\">", 0},
        {"good.xml", "<Root><IdRequest message=\"7E\"/><Device realName=\"x\"/></Root>", 1},
    };
    for (const auto& k : cases) {
        const QString path = *k.name ? dir.filePath(k.name) : QString();
        if (!k.text.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.text);
        }
        EXPECT_EQ(identifier.loadKnownDevices(path.toStdString()), k.devices != 0) << k.name;
        EXPECT_EQ(identifier.data().descriptions.size(), k.devices) << k.name;
        EXPECT_EQ(identifier.identityRequests().size(), k.devices) << k.name;
    }
}

// The test's resources add a list of its own for the product "TB31".
TEST(KnownDeviceList, AProductsOwnListElseTheOneEveryProductFallsBackTo)
{
    const struct
    {
        const char* product;
        const char* file;
        size_t devices;
    } cases[] = {
        {"TB31", ":/Devices/TB31/KnownDevices.xml", 1},
        {"TF27", ":/Devices/KnownDevices.xml", 0},      // no list of its own
        {"", ":/Devices/KnownDevices.xml", 0},
        {"../TB31", ":/Devices/KnownDevices.xml", 0},   // not a folder name
        {"TB31/..", ":/Devices/KnownDevices.xml", 0},
    };
    for (const auto& k : cases) {
        const QString file = KnownDeviceList::locate(k.product);
        EXPECT_EQ(file, k.file) << k.product;
        kivDeviceIdentifier identifier(nullptr);
        EXPECT_TRUE(identifier.loadKnownDevices(file.toStdString())) << k.product;
        EXPECT_EQ(identifier.data().descriptions.size(), k.devices) << k.product;
        EXPECT_EQ(identifier.identityRequests().size(), 1u) << k.product;
    }
    EXPECT_EQ(KnownDeviceList::localFile("vfs:/Devices/x.xml"), ":/Devices/x.xml");
    EXPECT_EQ(KnownDeviceList::localFile("vfs:Devices/x.xml"), ":/Devices/x.xml");
    EXPECT_EQ(KnownDeviceList::localFile("/etc/x.xml"), "/etc/x.xml");
}

} // namespace
