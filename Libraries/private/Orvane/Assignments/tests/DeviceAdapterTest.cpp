#include "Assignments/tests/DeviceAdapterFixture.h"

#include <future>

using namespace kivAssignments::Midi;
using namespace kivAssignments::Midi::testing;

namespace
{
TEST(DeviceAdapter, PublishesItsPropertiesUnderACleanedNodeName)
{
    Fixture f(QStringLiteral("../Evil/Pad"));
    f.start();
    EXPECT_EQ(f.path, "/Client/Assignments/__Evil_Pad");
    EXPECT_EQ(f.value("DeviceName"), "../Evil/Pad");
    EXPECT_EQ(f.value("RecordAndPlayback"), "Stopped");
    EXPECT_TRUE(f.isOn("EnableMidiLog"));
    // Nothing found anywhere: the built-in defaults, which load.
    EXPECT_EQ(f.adapter->deviceFileUrl(true), QUrl("qrc:/kivAssignments/DefaultDevice.qml"));
    EXPECT_EQ(f.adapter->assignmentFileUrl(true), QUrl("qrc:/kivAssignments/DefaultAssignment.qml"));
    EXPECT_EQ(f.results, std::vector<bool>{true});
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("DeviceInfo") == "../Evil/Pad"; }));
}

TEST(DeviceAdapter, LoadTakesThePairOfFilesInsideTheFoldersOnly)
{
    Fixture f;
    const QString preset = f.folders.presets[0] + "/Halden_MX4_Device.qml";
    ASSERT_TRUE(writeFile(preset, deviceScript("preset")));
    f.start();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("Last") == "loaded preset"; }));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("DeviceInfo") == "info preset"; }));

    ASSERT_TRUE(writeFile(f.folders.user + "/Mine_Device.qml", deviceScript("mine")));
    ASSERT_TRUE(writeFile(f.dir.filePath("elsewhere/Other_Device.qml"), deviceScript("other")));
    // An assignment file whose device partner lies beside it.
    f.setString("Load", f.folders.user + "/Mine_Assignments.qml");
    ASSERT_TRUE(kiv::testing::waitFor([&] { return f.results.size() == 2; }));
    EXPECT_EQ(f.value("Last"), "loaded mine");
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("DeviceInfo") == "info mine"; }));

    const QString refused[] = {
        f.dir.filePath("elsewhere/Other_Device.qml"),
        f.folders.user + "/../elsewhere/Other_Device.qml",
        f.folders.user + "/Mine.txt", // neither suffix
    };
    for (const QString& value : refused)
        f.setString("Load", value);
    // A load queued behind the refused ones proves they were passed over.
    f.setString("Load", preset);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return f.results.size() == 3; }));
    EXPECT_EQ(f.value("Last"), "loaded preset");
    EXPECT_EQ(f.results, (std::vector<bool>{true, true, true}));
}

TEST(DeviceAdapter, ResetLoadsThePresetEvenWithANewerUserFile)
{
    Fixture f;
    ASSERT_TRUE(writeFile(f.folders.presets[0] + "/Halden_MX4_Device.qml", deviceScript("preset")));
    ASSERT_TRUE(writeFile(f.folders.user + "/Halden_MX4_Device.qml", deviceScript("user")));
    f.start();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("Last") == "loaded user"; }));
    f.setOn("Reset");
    EXPECT_FALSE(f.isOn("Reset"));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return f.results.size() == 2; }));
    EXPECT_EQ(f.value("Last"), "loaded preset");
}

TEST(DeviceAdapter, SaveWritesBothFilesInsideTheFoldersOnly)
{
    Fixture f;
    ASSERT_TRUE(writeFile(f.folders.presets[0] + "/Halden_MX4_Device.qml", deviceScript("preset")));
    f.start();
    std::atomic<int> saves{0};
    QObject::connect(f.adapter->scriptThread(), &Thread::saveFinished, [&](bool ok) { saves += ok ? 1 : 100; });

    f.setString("Save", f.dir.filePath("outside/Stolen_Device.qml"));
    f.setString("Save", f.folders.user + "/../Stolen_Device.qml");
    f.setString("Save", f.folders.user + "/Copy_Device.qml");
    ASSERT_TRUE(kiv::testing::waitFor([&] { return saves.load() != 0; }));
    EXPECT_EQ(saves.load(), 1);
    EXPECT_EQ(readFile(f.folders.user + "/Copy_Device.qml"), savedScript("preset"));
    EXPECT_FALSE(QFile::exists(f.dir.filePath("outside/Stolen_Device.qml")));
    EXPECT_FALSE(QFile::exists(f.dir.filePath("Stolen_Device.qml")));
    // The built-in assignment went with it.
    EXPECT_FALSE(readFile(f.folders.user + "/Copy_Assignments.qml").isEmpty());
}

TEST(DeviceAdapter, GoingAwaySavesTheScriptsToTheUserFolder)
{
    Fixture f;
    ASSERT_TRUE(writeFile(f.folders.presets[0] + "/Halden_MX4_Device.qml", deviceScript("preset")));
    f.start();
    f.adapter->detach(false);
    EXPECT_EQ(readFile(f.folders.user + "/Halden_MX4_Device.qml"), savedScript("preset"));
    EXPECT_EQ(f.adapter->scriptThread(), nullptr);
}

TEST(DeviceAdapter, SendMessageSendsTheBytesOfValidTextOnly)
{
    Fixture f;
    f.start();
    const struct
    {
        const char* text;
        std::vector<uint8_t> sent; // empty: nothing
    } cases[] = {
        {"90 3c 7f", {0x90, 0x3C, 0x7F}},
        {"zz", {}},
        {"190", {0x90}},
        {"0xB0 0X07 0x40", {0xB0, 0x07, 0x40}},
        {"90 10000", {}},
    };
    size_t expected = 0;
    for (const auto& k : cases) {
        f.setString("SendMessage", k.text);
        if (!k.sent.empty()) {
            ++expected;
            ASSERT_TRUE(kiv::testing::waitFor([&] { return f.out->sent().size() == expected; })) << k.text;
            EXPECT_EQ(f.out->sent().back(), k.sent) << k.text;
        }
    }
    // A send queued behind the refused ones shows they sent nothing.
    f.setString("SendMessage", "f8");
    ASSERT_TRUE(kiv::testing::waitFor([&] { return f.out->sent().size() == expected + 1; }));
    EXPECT_EQ(f.out->sent().back(), std::vector<uint8_t>{0xF8});
}

TEST(DeviceAdapter, InputReachesTheScriptAndTheLogWhichKeepsFiftyLines)
{
    Fixture f;
    ASSERT_TRUE(writeFile(f.folders.presets[0] + "/Halden_MX4_Device.qml", deviceScript("preset")));
    f.start();
    for (int i = 0; i < 51; ++i)
        f.in->injectWire({0x90, uint8_t(i), 0x40});
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("Last") == "note 50"; }));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return f.adapter->log().lines().size() == 50; }));
    ASSERT_TRUE(kiv::testing::waitFor([&] { return f.value("MidiLog").endsWith("Note-On:\t0\t50\t64\n"); }));
    EXPECT_TRUE(f.value("MidiLog").startsWith("Note-On:\t0\t1\t64\n"));
    f.setOn("ClearMidiLog");
    EXPECT_EQ(f.value("MidiLog"), "");
    EXPECT_FALSE(f.isOn("ClearMidiLog"));
}

TEST(DeviceAdapter, TheMessageBeyondTheBoundIsDroppedForTheScriptsButLogged)
{
    Fixture f;
    f.start();
    std::promise<void> release, holding;
    std::shared_future<void> released = release.get_future().share();
    f.adapter->scriptThread()->runOnScriptThread([released, &holding] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();
    std::vector<kivMidiMessage> flood(PendingMessageGate::kMaxWaiting + 1, midiMessage({0xB0, 0x01, 0x02}));
    f.adapter->processMidi(nullptr, int32_t(flood.size()), flood.data());
    EXPECT_EQ(f.adapter->droppedForScripts(), 1u);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("MidiLog").startsWith("CC:\t0\t1\t2\n"); }));
    release.set_value();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.adapter->scriptThread()->pendingMessages() == 0; }));
}

TEST(DeviceAdapter, RecordsTheInputAndPlaysItBackInALoop)
{
    Fixture f;
    f.start();
    f.setIndex("RecordAndPlayback", RecordAndPlayback::Recording);
    ASSERT_EQ(f.adapter->recorder()->state(), RecordAndPlayback::Recording);
    // Another controller may not record into the same file meanwhile.
    RecordAndPlayback other(f.adapter.get(), f.folders.recordFile);
    EXPECT_FALSE(other.startRecording());

    const std::vector<std::vector<uint8_t>> sent{{0x90, 0x3C, 0x7F}, {0xB0, 0x01, 0x02}, {0xF0, 0x7E, 0xF7}};
    for (const auto& bytes : sent)
        f.in->injectWire(bytes);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return f.adapter->log().lines().size() == 3; }));
    f.setIndex("RecordAndPlayback", RecordAndPlayback::Playing); // only from "Stopped"
    EXPECT_EQ(f.adapter->recorder()->state(), RecordAndPlayback::Recording);
    f.setIndex("RecordAndPlayback", RecordAndPlayback::Stopped);

    QFile file(f.folders.recordFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDataStream in(&file);
    int64_t last = 0;
    for (const auto& bytes : sent) {
        const auto record = readMidiRecord(in);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->bytes, bytes);
        EXPECT_GE(record->timeMs, last);
        last = record->timeMs;
    }
    EXPECT_FALSE(readMidiRecord(in));
    file.close();

    // Played back, the messages take the input's way again, round after round.
    f.setOn("ClearMidiLog");
    f.setIndex("RecordAndPlayback", RecordAndPlayback::Playing);
    ASSERT_EQ(f.adapter->recorder()->state(), RecordAndPlayback::Playing);
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.adapter->log().lines().size() >= 9; }));
    f.setIndex("RecordAndPlayback", RecordAndPlayback::Stopped);
    const QStringList lines = f.adapter->log().lines();
    const QStringList round{"Note-On:\t0\t60\t127", "CC:\t0\t1\t2", "SysEx:\t0\t0xf0 0x7e 0xf7 "};
    // The recorded times are all within a few milliseconds, so rounds follow
    // each other at once and the log (the last lines only) may begin mid-round.
    const int first = lines.indexOf(round.front());
    ASSERT_GE(first, 0);
    ASSERT_GE(lines.size(), first + 6);
    EXPECT_EQ(lines.mid(first, 3), round);
    EXPECT_EQ(lines.mid(first + 3, 3), round);
}

TEST(DeviceAdapter, DamagedRecordsEndTheReading)
{
    const struct
    {
        QByteArray bytes;
        size_t records;
    } cases[] = {
        {QByteArray(), 0},
        {QByteArray::fromHex("0000000000000005" "00000002" "b001"), 1},
        {QByteArray::fromHex("0000000000000005" "00000003" "b001"), 0},  // cut short
        {QByteArray::fromHex("0000000000000005" "ffffffff" "b001"), 0},  // longer than any message
        {QByteArray::fromHex("0000000000000005" "00000000" "0000000000000006" "00000001" "f8"), 2},
    };
    for (const auto& k : cases) {
        QByteArray bytes = k.bytes;
        QDataStream in(&bytes, QIODevice::ReadOnly);
        size_t records = 0;
        while (readMidiRecord(in))
            ++records;
        EXPECT_EQ(records, k.records) << k.bytes.toHex().toStdString();
    }
}

TEST(DeviceAdapter, LogLines)
{
    const struct
    {
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {{0x91, 0x3C, 0x7F}, "Note-On:\t1\t60\t127"},
        {{0x91, 0x3C, 0x00}, "Note-Off:\t1\t60"},
        {{0x82, 0x3C, 0x40}, "Note-Off:\t2\t60"},
        {{0xB0, 0x40, 0x7F}, "CC:\t0\t64\t127"},
        {{}, ""},
        {{0xE0, 0x00, 0x40}, "Pitch-Bend:\t0\t0.500031"},
        {{0xF8}, "MidiClock:\t8"},
        {{0xFA}, "MidiStart:\t10"},
        {{0xFC}, "MidiStop:\t12"},
        {{0xF0, 0x7E, 0xF7}, "SysEx:\t0\t0xf0 0x7e 0xf7 "},
        {{0xF2, 0x01, 0x02}, "System Message:\t2\t0xf2 0x01 0x02 "},
        {{0xA3, 0x10, 0x20}, "After touch:\t3\t16\t32"},
        {{0xC0, 0x05}, ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(midiLogLine(midiMessage(k.bytes)), k.line) << k.line;
}

TEST(DeviceAdapter, CustomPropertiesAreMadeOnTheMainThreadWithoutMeetingAWaitingLoad)
{
    Fixture f;
    // The script makes its property while it loads: the main thread is not
    // waiting for the load, so the two never wait for each other.
    ASSERT_TRUE(writeFile(f.folders.presets[0] + "/Halden_MX4_Device.qml",
                          "import QtQml 2.15\nQtObject {\n"
                          "  property var mine: Orvane.createProperty(\"Level\", 8)\n"
                          "  property var slash: Orvane.createProperty(\"a/b\", 8)\n"
                          "  Component.onCompleted: { mine.translator.string = \"made\";\n"
                          "    Orvane.getProperty(devicePath + \"/Last\").translator.string = slash ? \"bad\" : \"ok\" }\n"
                          "}\n"));
    f.start();
    EXPECT_TRUE(kiv::testing::waitFor([&] { return f.value("Last") == "ok"; })) << f.value("Last").toStdString();
    EXPECT_EQ(f.value("Custom/Level"), "made");

    // Main thread: the same name and type again gives the same property, reset.
    const auto again = f.adapter->createCustomProperty("Level", 8);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.get(), f.map->getProperty((f.path + "/Custom/Level").toStdString()).get());
    EXPECT_EQ(f.value("Custom/Level"), "");
    EXPECT_FALSE(f.adapter->createCustomProperty("Level", 1)); // another type
    EXPECT_EQ(f.adapter->createCustomProperty("Level", 8).get(), again.get());

    // A script waiting for the main thread while that thread stops it gives up.
    std::promise<void> waiting;
    std::atomic<int> outcome{0};
    f.adapter->scriptThread()->runOnScriptThread([&] {
        waiting.set_value();
        outcome = f.adapter->createCustomProperty("Late", 8) ? 1 : 2;
    });
    waiting.get_future().wait();
    f.adapter->detach(false); // waits for the script thread without serving it
    EXPECT_EQ(outcome.load(), 2);
}
} // namespace

namespace
{
// The controller's scripts read and write files in its assignment folders and
// nowhere else; a product without a user folder does not get the working
// directory in its place.
TEST(DeviceAdapter, ScriptFileHelpersReachOnlyTheAssignmentFolders)
{
    const struct
    {
        bool withUserFolder;
        const char* seen; // user file, preset file, file beside the folders, written into the user folder
    } cases[] = {
        {true, "user|preset|Couldn't find|true"},
        {false, "Couldn't find|preset|Couldn't find|false"},
    };
    for (const auto& k : cases) {
        Fixture f;
        if (!k.withUserFolder)
            f.folders.user.clear();
        ASSERT_TRUE(writeFile(f.dir.filePath("user/u.txt"), "user"));
        ASSERT_TRUE(writeFile(f.dir.filePath("preset/p.txt"), "preset"));
        ASSERT_TRUE(writeFile(f.dir.filePath("beside.txt"), "beside"));
        const QString base = f.dir.path();
        ASSERT_TRUE(writeFile(f.dir.filePath("preset/Halden_MX4_Device.qml"),
                              QString("import QtQml 2.15\nQtObject {\n"
                                      "  function cut(t) { return t.indexOf(\"Couldn't find\") === 0 ? \"Couldn't find\" : t }\n"
                                      "  Component.onCompleted: {\n"
                                      "    Orvane.writeToFile(\"%1/user/w.txt\", \"w\")\n"
                                      "    Orvane.getProperty(devicePath + \"/Last\").translator.string =\n"
                                      "      [cut(Orvane.readFromFile(\"%1/user/u.txt\")), cut(Orvane.readFromFile(\"%1/preset/p.txt\")),\n"
                                      "       cut(Orvane.readFromFile(\"%1/beside.txt\")), Orvane.fileExists(\"%1/user/w.txt\")].join(\"|\")\n"
                                      "  }\n}\n")
                                  .arg(base)
                                  .toUtf8()));
        f.start();
        EXPECT_TRUE(kiv::testing::waitFor([&] { return !f.value("Last").isEmpty(); }));
        EXPECT_EQ(f.value("Last"), k.seen) << "user folder: " << k.withUserFolder;
    }
}
} // namespace
