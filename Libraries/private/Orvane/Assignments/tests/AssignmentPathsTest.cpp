#include "Assignments/AssignmentPaths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace kivAssignments::Midi;

namespace
{
// A user folder and two preset folders in one temporary tree.
struct Folders
{
    QTemporaryDir root;
    AssignmentFolders folders;
    Folders()
    {
        for (const char* d : {"user", "presetA", "presetB", "elsewhere"})
            QDir(root.path()).mkpath(d);
        folders.user = root.filePath("user");
        folders.presets = QStringList{root.filePath("presetA"), root.filePath("presetB")};
    }
    QString write(const QString& relative, const QDateTime& modified = QDateTime::currentDateTime())
    {
        const QString path = root.filePath(relative);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("import QtQml 2.15\nQtObject {}\n");
        f.close();
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }
};

TEST(AssignmentPaths, DeviceNamesBecomeSafeFileNames)
{
    const struct
    {
        QString name, file;
    } cases[] = {
        {"Halden MX4", "Halden_MX4"},
        {"../../etc/passwd", "____etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"....", "__"},
        {"name\x01with\tcontrol", "namewith_control"},
        {"Plain", "Plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanDeviceFileName(c.name), c.file) << c.name.toStdString();
    EXPECT_EQ(assignmentBaseName({{"AssignmentFileName", "Big Deck 2"}}, "ignored"), "Big_Deck_2");
    EXPECT_EQ(assignmentBaseName({}, "My Pad"), "My_Pad");
}

TEST(AssignmentPaths, SearchTakesTheNewestAndFallsBackToBuiltIns)
{
    Folders f;
    const QDateTime old = QDateTime::currentDateTime().addSecs(-100);
    const QDateTime now = QDateTime::currentDateTime();
    const QString user = f.write("user/Pad_Device.qml", old);
    const QString preset = f.write("presetB/Pad_Device.qml", now);
    EXPECT_EQ(findScriptFile(f.folders, "Pad_Device.qml", kDefaultDeviceFile, true), QUrl::fromLocalFile(preset));
    f.write("user/Pad_Device.qml", now);
    EXPECT_EQ(findScriptFile(f.folders, "Pad_Device.qml", kDefaultDeviceFile, true), QUrl::fromLocalFile(user))
        << "equal times: the user folder first";
    EXPECT_EQ(findScriptFile(f.folders, "Pad_Device.qml", kDefaultDeviceFile, false), QUrl::fromLocalFile(preset));

    const ScriptUrls none = findScripts(f.folders, "Nothing", true);
    EXPECT_EQ(none.assignment, QUrl("qrc:/kivAssignments/DefaultAssignment.qml"));
    EXPECT_EQ(none.device, QUrl("qrc:/kivAssignments/DefaultDevice.qml"));
}

TEST(AssignmentPaths, LoadTakesOnlyFilesInsideTheFolders)
{
    Folders f;
    const QString assignment = f.write("presetA/Foo_Assignments.qml");
    const QString device = f.write("presetA/Foo_Device.qml");
    const QString own = f.write("user/Pad_Device.qml");
    f.write("elsewhere/Foo_Assignments.qml");

    auto both = resolveLoad(f.folders, assignment, "Pad");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->assignment, QUrl::fromLocalFile(assignment));
    EXPECT_EQ(both->device, QUrl::fromLocalFile(device));

    QFile::remove(device);
    auto half = resolveLoad(f.folders, assignment, "Pad");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->device, QUrl::fromLocalFile(own)) << "a missing partner comes from the device's own search";

    const QString refused[] = {
        f.root.filePath("elsewhere/Foo_Assignments.qml"),
        f.root.filePath("user/../elsewhere/Foo_Assignments.qml"),
        "/etc/Foo_Device.qml",
        f.root.filePath("presetA/Foo.qml"), // neither suffix
    };
    for (const QString& value : refused)
        EXPECT_FALSE(resolveLoad(f.folders, value, "Pad")) << value.toStdString();

    // A link inside a folder that leads out of it is still outside.
    ASSERT_TRUE(QFile::link(f.root.filePath("elsewhere"), f.root.filePath("user/out")));
    EXPECT_FALSE(resolveLoad(f.folders, f.root.filePath("user/out/Foo_Assignments.qml"), "Pad"));
}

TEST(AssignmentPaths, SaveStaysInsideTheFolders)
{
    Folders f;
    const QString user = f.root.filePath("user");
    const struct
    {
        QString value;
        std::optional<QString> base;
    } cases[] = {
        {user + "/Foo_Device.qml", user + "/Foo"},
        {user + "/Foo_Assignments.qml", user + "/Foo"},
        {user + "/My.Pad.qml", user + "/My.Pad"},
        {user + "/Bar", user + "/Bar"},
        {user + "/sub/Baz_Device.qml", user + "/sub/Baz"},
        {f.root.filePath("elsewhere/Foo_Device.qml"), std::nullopt},
        {user + "/../elsewhere/Foo_Device.qml", std::nullopt},
        {user + "/..", std::nullopt},
        {user + "/", std::nullopt},
        {"/tmp/Foo_Device.qml", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveSaveBase(f.folders, c.value), c.base) << c.value.toStdString();
}

TEST(AssignmentPaths, SendMessageText)
{
    using Bytes = std::vector<uint8_t>;
    const struct
    {
        QString text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"90 3c 7f", Bytes{0x90, 0x3C, 0x7F}},
        {"0x90 0X3C\t7F ", Bytes{0x90, 0x3C, 0x7F}},
        {"190", Bytes{0x90}},
        {"90 zz 7f", std::nullopt},
        {"10000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSendMessageText(c.text), c.bytes) << c.text.toStdString();
}

TEST(AssignmentPaths, MoreThanTheBoundOfWaitingMessagesIsDropped)
{
    PendingMessageGate gate;
    int accepted = 0;
    for (int i = 0; i < PendingMessageGate::kMaxWaiting + 5; ++i)
        accepted += gate.tryEnter() ? 1 : 0;
    EXPECT_EQ(accepted, PendingMessageGate::kMaxWaiting);
    EXPECT_EQ(gate.pending(), PendingMessageGate::kMaxWaiting);
    gate.leave();
    EXPECT_TRUE(gate.tryEnter());
    EXPECT_FALSE(gate.tryEnter());

    // Two threads at the bound never let more through than it.
    PendingMessageGate shared;
    std::atomic<int> through{0};
    auto flood = [&] {
        for (int i = 0; i < 5000; ++i)
            through += shared.tryEnter() ? 1 : 0;
    };
    std::thread a(flood), b(flood);
    a.join();
    b.join();
    EXPECT_EQ(through.load(), PendingMessageGate::kMaxWaiting);
}
} // namespace
