#include "Assignments/Assignments.h"
#include "Assignments/PositionItem.h"
#include "Assignments/ScriptFileHelpers.h"
#include "Assignments/ScriptThread.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/MonotonicClock.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <future>

#include <unistd.h>

using namespace kivAssignments::Midi;

namespace
{
// Calls a slot of the "Orvane" object by name as a script does, and gives the
// result back as JSON text (vectors as three fixed-point numbers).
const char* const kProbeScript = R"(import QtQuick 2.15
QtObject {
    function call(name, args) {
        var r = Orvane[name].apply(Orvane, args)
        if (r !== null && typeof r === "object" && r.z !== undefined)
            return [r.x, r.y, r.z].map(function (v) { return v.toFixed(3) }).join(",")
        return JSON.stringify(r === undefined ? null : r)
    }
    property var item: null
    function makeItem(path) { item = Orvane.createPositionItem(path); return item !== null }
    function readItem() { item.update(); return item.currentPosition() }
    function dropItem() { Orvane.destroyPositionItem(item); item = null }
    function dropOther() { Orvane.destroyPositionItem(Orvane); Orvane.destroyPositionItem(Midi) }
    function twoHandles(path) {
        var a = Orvane.getProperty(path), b = Orvane.getThreadUnawareProperty(path)
        return (a === Orvane.getProperty(path)) + " " + (b === Orvane.getThreadUnawareProperty(path)) + " " + (a === b)
    }
}
)";

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray countingBytes(int size)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// One controller's script thread over a temporary tree:
//   ctl/          the only folder its file helpers may reach
//   outside/      a neighbour they must not reach
//   ctl/escape -> outside
class ProbeController
{
public:
    explicit ProbeController(QString bootTool = {})
        : map(kiv::testing::makeTestStateMap())
        , ctl(dir.filePath("ctl"))
        , outside(dir.filePath("outside"))
        , thread(Thread::Setup{map, "Probe", "/Client/Assignments/Probe", {}, {}, nullptr, {}, {}, nullptr,
                               QStringList{dir.filePath("ctl")}, std::move(bootTool)})
    {
        QDir().mkpath(ctl + "/list/sub");
        QDir().mkpath(ctl + "/list/Sub2");
        QDir().mkpath(outside);
        writeBytes(ctl + "/zero.txt", QByteArray("hi\0there", 8));
        writeBytes(ctl + "/utf8.txt", QByteArray("gr\xC3\xBC\xC3\x9F"));
        writeBytes(ctl + "/check.txt", "123456789");
        writeBytes(ctl + "/empty.bin", {});
        writeBytes(ctl + "/block.bin", countingBytes(int(kCrcBlockBytes)));
        writeBytes(ctl + "/blockplus.bin", countingBytes(int(kCrcBlockBytes) + 1));
        // 49 bytes beginning FF 00 00, then 49 bytes of all ones.
        QByteArray firmware(98, char(0xFF));
        for (int i = 1; i < 49; ++i)
            firmware[i] = 0;
        writeBytes(ctl + "/fw.bin", firmware);
        writeBytes(ctl + "/list/B.qml", "b");
        writeBytes(ctl + "/list/a.qml", "a");
        writeBytes(ctl + "/list/notes.txt", "n");
        writeBytes(ctl + "/list/sub/c.qml", "c");
        writeBytes(ctl + "/list/Sub2/d.qml", "d");
        writeBytes(outside + "/secret.txt", "secret");
        EXPECT_EQ(symlink(QFile::encodeName(outside).constData(), QFile::encodeName(ctl + "/escape").constData()), 0);
        EXPECT_EQ(symlink(QFile::encodeName(outside).constData(), QFile::encodeName(ctl + "/list/link").constData()),
                  0);

        const QString script = dir.filePath("Probe_Device.qml");
        writeBytes(script, kProbeScript);
        QObject::connect(&thread, &Thread::loadFinished, [this](bool ok) { loaded = ok ? 1 : -1; });
        thread.startAndWait();
        thread.requestLoad(QUrl::fromLocalFile(script));
        EXPECT_TRUE(kiv::testing::waitFor([this] { return loaded != 0; }));
        EXPECT_EQ(loaded.load(), 1);
    }
    ~ProbeController() { thread.stop(); }

    // Runs a function of the probe script on its thread and waits for it.
    QVariant run(const char* function, const QVariant& a = {}, const QVariant& b = {})
    {
        std::promise<QVariant> done;
        thread.runOnScriptThread([&] {
            QVariant result;
            QObject* probe = thread.deviceObject();
            const bool ok = !b.isValid()   ? !a.isValid() ? QMetaObject::invokeMethod(probe, function,
                                                                                      Q_RETURN_ARG(QVariant, result))
                                                          : QMetaObject::invokeMethod(probe, function,
                                                                                      Q_RETURN_ARG(QVariant, result),
                                                                                      Q_ARG(QVariant, a))
                            : QMetaObject::invokeMethod(probe, function, Q_RETURN_ARG(QVariant, result),
                                                        Q_ARG(QVariant, a), Q_ARG(QVariant, b));
            done.set_value(ok ? result : QVariant(QStringLiteral("<no such function>")));
        });
        return done.get_future().get();
    }
    // A slot of "Orvane" with arguments given as JSON; "%D" stands for the tree's folder.
    QString call(const QString& slot, const QString& argumentsJson)
    {
        QString arguments = argumentsJson;
        arguments.replace("%D", dir.path());
        const QVariant list = QJsonDocument::fromJson(arguments.toUtf8()).toVariant();
        EXPECT_TRUE(list.canConvert<QVariantList>()) << argumentsJson.toStdString();
        return run("call", slot, list).toString();
    }
    QString expand(QString text) const { return text.replace("%D", dir.path()); }

    QTemporaryDir dir;
    kiv::refptr<StateMap> map;
    QString ctl;
    QString outside;
    Thread thread;
    std::atomic<int> loaded{0};
};

// Every file helper as a script calls it, inside and outside the controller's
// folder, on missing files and on files of known content.
TEST(ScriptRootFiles, ScriptCallsStayInsideTheControllersFolder)
{
    ProbeController c;
    const QString sevens = QString("7f ").repeated(56);
    const QString firstSection = "7f 01 " + QString("00 ").repeated(54);
    const struct
    {
        const char* slot;
        const char* arguments;
        QString result;
    } cases[] = {
        // Reading: up to the first zero byte, decoded as UTF-8.
        {"readFromFile", R"(["%D/ctl/zero.txt"])", R"("hi")"},
        {"readFromFile", R"(["%D/ctl/utf8.txt"])", "\"gr\xC3\xBC\xC3\x9F\""},
        {"readFromFile", R"(["%D/ctl/list/../check.txt"])", R"("123456789")"},
        {"readFromFile", R"(["a.txt"])", R"("Couldn't find a.txt")"},
        {"readFromFile", R"(["%D/ctl/missing.txt"])", R"("Couldn't find %D/ctl/missing.txt")"},
        {"readFromFile", R"(["%D/outside/secret.txt"])", R"("Couldn't find %D/outside/secret.txt")"},
        {"readFromFile", R"(["%D/ctl/../outside/secret.txt"])", R"("Couldn't find %D/ctl/../outside/secret.txt")"},
        {"readFromFile", R"(["%D/ctl/escape/secret.txt"])", R"("Couldn't find %D/ctl/escape/secret.txt")"},
        {"readFromFile", R"(["/etc/passwd"])", R"("Couldn't find /etc/passwd")"},
        {"readFromFile", R"([""])", R"("Couldn't find ")"},
        // Existence and size.
        {"fileExists", R"(["%D/ctl/check.txt"])", "true"},
        {"fileExists", R"(["%D/ctl/list"])", "true"},
        {"fileExists", R"(["%D/ctl/missing.txt"])", "false"},
        {"fileExists", R"(["%D/outside/secret.txt"])", "false"},
        {"fileExists", R"(["%D/ctl/escape"])", "false"},
        {"fileExists", R"([":/kivAssignments/DefaultDevice.qml"])", "true"},
        {"fileSize", R"(["%D/ctl/check.txt"])", "9"},
        {"fileSize", R"(["%D/ctl/blockplus.bin"])", "4097"},
        {"fileSize", R"(["%D/ctl/missing.txt"])", "0"},
        {"fileSize", R"(["%D/outside/secret.txt"])", "0"},
        // CRC-32, compared with zlib's crc32 of the same bytes.
        {"getCrcFromFile", R"(["%D/ctl/check.txt"])", "3421780262"},
        {"getCrcFromFile", R"(["%D/ctl/empty.bin"])", "0"},
        {"getCrcFromFile", R"(["%D/ctl/block.bin"])", "3563452679"},
        {"getCrcFromFile", R"(["%D/ctl/blockplus.bin"])", "668552739"},
        {"getCrcFromFile", R"(["%D/ctl/missing.bin"])", "0"},
        {"getCrcFromFile", R"(["%D/outside/secret.txt"])", "0"},
        // Sections of 49 bytes as 56 seven-bit groups.
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", 0, 49])", '"' + firstSection + '"'},
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", 49, 49])", '"' + sevens + '"'},
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", 49, 98])", '"' + sevens + '"'},
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", 0, 48])", R"("")"},
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", 98, 49])", R"("")"},
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", -1, 49])", R"("")"},
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", 0, -49])", R"("")"},
        {"get7BitDataFromFile", R"(["%D/ctl/fw.bin", 0, 0])", R"("")"},
        {"get7BitDataFromFile", R"(["%D/ctl/missing.bin", 0, 49])", R"("")"},
        {"get7BitDataFromFile", R"(["%D/ctl/escape/secret.txt", 0, 49])", R"("")"},
        // Colours, alpha dropped.
        {"colorToVector", R"(["#336699"])", "0.200,0.400,0.600"},
        {"colorToVector", R"(["#80ff0000"])", "1.000,0.000,0.000"},
        {"colorToVector", R"(["black"])", "0.000,0.000,0.000"},
        // Listings: subdirectories' contents first, by name ignoring case; links out are not followed.
        {"entryList", R"(["file://%D/ctl/list", ["*.qml"], false])", R"(["%D/ctl/list/a.qml","%D/ctl/list/B.qml"])"},
        {"entryList", R"(["file://%D/ctl/list", ["*.qml"], true])",
         R"(["%D/ctl/list/sub/c.qml","%D/ctl/list/Sub2/d.qml","%D/ctl/list/a.qml","%D/ctl/list/B.qml"])"},
        {"entryList", R"(["file://%D/ctl/list/sub", ["*.txt"], true])", "[]"},
        {"entryList", R"(["file://%D/outside", ["*"], true])", "[]"},
        {"entryList", R"(["file://%D/ctl/escape", ["*"], false])", "[]"},
        {"entryList", R"(["file://%D/ctl/missing", ["*"], false])", "[]"},
        {"entryList", R"(["qrc:/kivAssignments", ["Default*.qml"], false])",
         R"([":/kivAssignments/DefaultAssignment.qml",":/kivAssignments/DefaultDevice.qml"])"},
        {"entryList", R"(["vfs:/kivAssignments", ["DefaultDevice.qml"], false])",
         R"(["vfs:/kivAssignments/DefaultDevice.qml"])"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.call(k.slot, k.arguments), c.expand(k.result)) << k.slot << " " << k.arguments;
    }
}

TEST(ScriptRootFiles, WritesLandOnlyInsideTheControllersFolder)
{
    ProbeController c;
    const struct
    {
        const char* target;   // as the script names it
        const char* landsAt;  // where the text must be afterwards; null: written nowhere
    } cases[] = {
        {"%D/ctl/new.txt", "%D/ctl/new.txt"},
        {"%D/ctl/check.txt", "%D/ctl/check.txt"}, // truncated and replaced
        {"%D/ctl/list/../moved.txt", "%D/ctl/moved.txt"},
        {"%D/outside/new.txt", nullptr},
        {"%D/outside/secret.txt", nullptr},
        {"%D/ctl/escape/secret.txt", nullptr},
        {"%D/ctl/../outside/new.txt", nullptr},
        {"%D/ctl/nofolder/new.txt", nullptr},
        {"relative.txt", nullptr},
        {":/kivAssignments/DefaultDevice.qml", nullptr},
    };
    for (const auto& k : cases) {
        const QString text = QStringLiteral("written \u00e9 to ") + k.target;
        EXPECT_EQ(c.call("writeToFile", QString(R"(["%1", "%2"])").arg(k.target, text)), "null");
        if (k.landsAt) {
            EXPECT_EQ(QString::fromUtf8(readBytes(c.expand(k.landsAt))), c.expand(text)) << k.target;
        }
    }
    EXPECT_EQ(readBytes(c.outside + "/secret.txt"), "secret");
    EXPECT_FALSE(QFile::exists(c.outside + "/new.txt"));
    EXPECT_FALSE(QFile::exists("relative.txt"));
    EXPECT_EQ(QDir(c.outside).entryList(QDir::Files), QStringList{"secret.txt"});
}

TEST(ScriptRootFiles, SevenBitGroupsFollowTheBitStream)
{
    // Expected texts from an independent bit-string packing of the same bytes.
    const struct
    {
        QByteArray bytes;
        const char* text;
    } cases[] = {
        {QByteArray("\xFF\x00\x00", 3), "7f 01 00 00 "},
        {QByteArray("\x80", 1), "00 01 "},
        {QByteArray("\x01", 1), "01 00 "},
        {QByteArray("\x12\x34\x56\x78\x9a\xbc\xde", 7), "12 68 58 42 27 13 2f 6f "},
        {QByteArray(7, char(0xAA)), "2a 55 2a 55 2a 55 2a 55 "},
        {QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 14),
         "01 04 0c 20 50 40 41 03 08 12 28 58 40 21 03 07 "},
        {QByteArray(), ""},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(sevenBitText(k.bytes), k.text) << k.bytes.toHex().toStdString();
    }
    EXPECT_EQ(sevenBitText(QByteArray(kSevenBitSectionBytes, 'x')).size(), 168);
}

TEST(ScriptRootFiles, CrcIsZlibsAcrossBlockBoundaries)
{
    const Crc32Table table = makeCrc32Table();
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
    const struct
    {
        QByteArray bytes;
        uint32_t crc; // zlib.crc32 of the bytes
    } cases[] = {
        {QByteArray(), 0u},
        {QByteArray("123456789"), 3421780262u},
        {countingBytes(4096), 3563452679u},
        {countingBytes(4097), 668552739u},
    };
    for (const auto& k : cases) {
        QBuffer buffer;
        buffer.setData(k.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_EQ(crc32Of(buffer, table), k.crc) << k.bytes.size() << " bytes";
    }
}

// The serial reaches the boot-environment tool as one argument of its own, and
// only when it is plain characters; the stand-in tool records its arguments.
TEST(ScriptRootSerial, ThePlainSerialIsTheToolsSecondArgument)
{
    QTemporaryDir toolDir;
    const QString tool = toolDir.filePath("fw_setenv");
    const QString calls = toolDir.filePath("calls");
    writeBytes(tool, QString("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '%1'\necho >> '%1'\n")
                         .arg(calls)
                         .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ProbeController c(tool);
    const QString longest(kMaxSerialCharacters, 'X');
    const struct
    {
        QString serial;
        QByteArray recorded; // empty: the tool is not run
    } cases[] = {
        {"TR52-0001234", "[serial#][TR52-0001234]\n"},
        {"a.b_c-9", "[serial#][a.b_c-9]\n"},
        {longest, "[serial#][" + longest.toLatin1() + "]\n"},
        {"1; reboot", {}},
        {"$(reboot)", {}},
        {"`reboot`", {}},
        {"x y", {}},
        {"-n", {}},
        {"--help", {}},
        {"line\nbreak", {}},
        {"", {}},
        {longest + "X", {}},
        {QStringLiteral("Seri\u00e4l"), {}},
    };
    QByteArray expected;
    for (const auto& k : cases) {
        const QString arguments = QString::fromUtf8(QJsonDocument(QJsonArray{k.serial}).toJson(QJsonDocument::Compact));
        EXPECT_EQ(c.call("setDeviceSerialNumber", arguments), "null");
        expected += k.recorded;
        EXPECT_EQ(readBytes(calls), expected.isEmpty() ? QByteArray("<missing>") : expected)
            << k.serial.toStdString();
    }
}

// --- Properties -----------------------------------------------------------------------

TEST(ScriptRootProperties, HandlesExistOnlyForExistingAbsolutePaths)
{
    auto map = kiv::testing::makeTestStateMap();
    map->createProperty("/Client/Level", State::makeString(), true);
    ScriptRoot root(map, "/Client/Assignments/Pad");
    const size_t before = map->propertyCount();
    for (const char* refused : {"", "Client/Level", "/Client/Nobody", "/Client/Level/", "relative"}) {
        EXPECT_EQ(root.getProperty(refused), nullptr) << refused;
        EXPECT_EQ(root.getThreadUnawareProperty(refused), nullptr) << refused;
    }
    EXPECT_EQ(map->propertyCount(), before) << "looking up creates nothing";
    EXPECT_FALSE(map->hasProperty("/Client/Nobody"));

    QThreadAwareProperty* aware = root.getProperty("/Client/Level");
    QObjProperty* plain = root.getThreadUnawareProperty("/Client/Level");
    ASSERT_NE(aware, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(root.getProperty("/Client/Level"), aware);
    EXPECT_EQ(root.getThreadUnawareProperty("/Client/Level"), plain);
    EXPECT_NE(static_cast<QObject*>(aware), static_cast<QObject*>(plain));
    EXPECT_EQ(plain->property().get(), map->findProperty("/Client/Level").get());
    EXPECT_EQ(plain->parent(), nullptr);
    EXPECT_EQ(QQmlEngine::objectOwnership(plain), QQmlEngine::CppOwnership);
}

TEST(ScriptRootProperties, ScriptsGetOneHandleOfEachKind)
{
    ProbeController c;
    c.map->createProperty("/Client/Level", State::makeString(), true);
    EXPECT_EQ(c.run("twoHandles", "/Client/Level").toString(), "true true false");
    EXPECT_EQ(c.call("getProperty", R"(["/Client/Absent"])"), "null");
    EXPECT_EQ(c.call("getThreadUnawareProperty", R"(["Client/Level"])"), "null");
    EXPECT_FALSE(c.map->hasProperty("/Client/Absent"));
}

// --- Position items -------------------------------------------------------------------

struct RingFixture
{
    RingFixture() : map(kiv::testing::makeTestStateMap())
    {
        property = map->createProperty("/Private/Deck1/MidiSamplePosition",
                                       LockFreeRingBufferTranslator::makeState(
                                           LockFreeRingBufferTranslator::kDeckRingBytes),
                                       true);
    }
    bool push(const PositionItem::Segment& s)
    {
        return property->getTranslator<LockFreeRingBufferTranslator>()->write(&s, sizeof s);
    }
    kiv::refptr<StateMap> map;
    kiv::refptr<Property> property;
};

TEST(PositionItem, InterpolatesWithinTheSegmentThatCoversNow)
{
    const double t = 5000.0;
    using Segment = PositionItem::Segment;
    const struct
    {
        const char* name;
        std::vector<Segment> segments;
        float position;
        float slip;
        size_t pendingAfter;
    } cases[] = {
        {"no segment yet", {}, 0.0f, 0.0f, 0},
        {"half way through", {{1000, 1441, 10, 20, 0.01, t - 0.005}}, 1220.5f, 15.0f, 1},
        {"all ended: the last end values",
         {{0, 100, 0, 1, 0.01, t - 0.05}, {100, 200, 1, 2, 0.01, t - 0.04}, {200, 300, 2, 3, 0.01, t - 0.03}},
         300.0f, 3.0f, 1},
        {"starts later: skipped, its end values shown",
         {{0, 100, 0, 1, 0.01, t - 0.05}, {500, 600, 5, 6, 0.01, t + 1.0}},
         600.0f, 6.0f, 2},
        {"the latest finished one stays, those before it go",
         {{0, 100, 0, 1, 0.01, t - 0.05}, {100, 200, 1, 2, 0.01, t - 0.04}, {200, 300, 2, 3, 0.02, t - 0.01}},
         250.0f, 2.5f, 2},
        {"a segment of no length shows its end", {{7, 9, 1, 3, 0.0, t}}, 9.0f, 3.0f, 1},
    };
    for (const auto& k : cases) {
        RingFixture ring;
        PositionItem item(ring.property, nullptr);
        for (const Segment& s : k.segments)
            ASSERT_TRUE(ring.push(s));
        item.updateAt(t);
        EXPECT_FLOAT_EQ(item.currentPosition(), k.position) << k.name;
        EXPECT_FLOAT_EQ(item.currentSlipPosition(), k.slip) << k.name;
        EXPECT_EQ(item.pendingSegments(), k.pendingAfter) << k.name;
        EXPECT_EQ(LockFreeRingBufferTranslator::pendingBytes(ring.property->getTranslator<Translator>()->stateSnapshot()),
                  0)
            << k.name;
    }
}

TEST(PositionItem, ABacklogIsSkippedAndTheRingWrapsWhole)
{
    RingFixture ring;
    PositionItem item(ring.property, nullptr);
    const double t = 100.0;
    // Segments that all start in the future stay pending across updates; the
    // ring holds 75 at a time, so they arrive in batches and wrap its end.
    double end = 0;
    auto pushFuture = [&](int count) {
        for (int i = 0; i < count; ++i) {
            end += 1;
            ASSERT_TRUE(ring.push({end - 1, end, -end, -end, 0.01, t + 10 + end}));
        }
    };
    pushFuture(70);
    item.updateAt(t);
    EXPECT_EQ(item.pendingSegments(), 70u);
    EXPECT_FLOAT_EQ(item.currentPosition(), 70.0f);
    pushFuture(31);
    item.updateAt(t);
    EXPECT_EQ(item.pendingSegments(), 101u);
    EXPECT_FLOAT_EQ(item.currentSlipPosition(), -101.0f);
    // One more read with 101 pending: all 102 go, the last values stay.
    pushFuture(1);
    item.updateAt(t);
    EXPECT_EQ(item.pendingSegments(), 0u);
    EXPECT_FLOAT_EQ(item.currentPosition(), 101.0f);
    EXPECT_FLOAT_EQ(item.currentSlipPosition(), -101.0f);
    // Whole segments after the wrap.
    ASSERT_TRUE(ring.push({1000, 2000, 0, 0, 1.0, t - 0.25}));
    item.updateAt(t);
    EXPECT_FLOAT_EQ(item.currentPosition(), 1250.0f);
}

TEST(PositionItem, APropertyWithoutARingLeavesTheValuesAlone)
{
    auto map = kiv::testing::makeTestStateMap();
    for (const char* path : {"/Private/Text", "/Private/Nothing"}) {
        const kiv::refptr<Property> property = map->getProperty(path);
        if (std::string(path) == "/Private/Text")
            property->set(State::makeString(), true);
        PositionItem item(property, nullptr);
        item.updateAt(monotonicRawSeconds());
        EXPECT_EQ(item.currentPosition(), 0.0f) << path;
        EXPECT_EQ(item.pendingSegments(), 0u) << path;
    }
    PositionItem unbound(nullptr, nullptr);
    unbound.update();
    EXPECT_EQ(unbound.currentSlipPosition(), 0.0f);
}

TEST(PositionItem, ScriptsCreateReadAndDestroyTheirItems)
{
    ProbeController c;
    const kiv::refptr<Property> ring = c.map->createProperty(
        "/Private/Deck2/MidiSamplePosition",
        LockFreeRingBufferTranslator::makeState(LockFreeRingBufferTranslator::kDeckRingBytes), true);
    const double now = monotonicRawSeconds();
    const PositionItem::Segment long_{0, 1000000, 0, 0, 1000.0, now - 1.0};
    ASSERT_TRUE(ring->getTranslator<LockFreeRingBufferTranslator>()->write(&long_, sizeof long_));

    ASSERT_TRUE(c.run("makeItem", "/Private/Deck2/MidiSamplePosition").toBool());
    const double position = c.run("readItem").toDouble();
    EXPECT_GT(position, 999.0);
    EXPECT_LT(position, 1000.0 * 60);

    // The item is the root's child until the script lets it go.
    std::promise<QPointer<QObject>> found;
    c.thread.runOnScriptThread([&] {
        QObject* root = qvariant_cast<QObject*>(c.thread.deviceObject()->property("item"));
        found.set_value(root);
    });
    QPointer<QObject> item = found.get_future().get();
    ASSERT_FALSE(item.isNull());
    EXPECT_NE(qobject_cast<PositionItem*>(item.data()), nullptr);
    EXPECT_NE(item->parent(), nullptr);

    // Objects that are not its items are left alone: the thread keeps working.
    c.run("dropOther");
    EXPECT_EQ(c.call("fileExists", R"(["%D/ctl/check.txt"])"), "true");
    EXPECT_FALSE(item.isNull());

    c.run("dropItem");
    EXPECT_TRUE(kiv::testing::waitFor([&] { return item.isNull(); }));
    // A path nobody created is made, as for every position property.
    ASSERT_TRUE(c.run("makeItem", "/Private/Deck9/MidiSamplePosition").toBool());
    EXPECT_TRUE(c.map->hasProperty("/Private/Deck9/MidiSamplePosition"));
    EXPECT_EQ(c.run("readItem").toDouble(), 0.0);
}

// --- Quitting -------------------------------------------------------------------------

class ScriptRootQuit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QuitReasons::setCurrent(QuitReasons::Poweroff);
        QuitReasons::setQuitStartedHook([](void* context) { ++*static_cast<std::atomic<int>*>(context); }, &hooks);
    }
    void TearDown() override
    {
        QuitReasons::setQuitStartedHook(nullptr, nullptr);
        QuitReasons::setCurrent(QuitReasons::Poweroff);
        QuitReasons::setExitCode(0);
    }
    bool quitRequested(StateMap& map)
    {
        const kiv::refptr<Property> quit = map.findProperty("/Client/Quit");
        const auto translator = quit ? quit->getTranslator<TwoStateTranslator>() : nullptr;
        return translator && translator->state();
    }
    std::atomic<int> hooks{0};
};

TEST_F(ScriptRootQuit, ANewReasonIsRecordedOnceAndQuitIsRequested)
{
    ProbeController c;
    // As the application makes it.
    const kiv::refptr<Property> quit =
        c.map->createProperty("/Client/Quit", State::makeTwoState("False", "True", 0), true);
    // As the runtime sees them after each call: the reason and the hook runs.
    const struct
    {
        const char* arguments;
        QuitReasons::Reason reason;
        int hooks;
    } cases[] = {
        {"[]", QuitReasons::Poweroff, 0}, // the reason is already Poweroff
        {"[6]", QuitReasons::TestApp, 1},
        {"[6, false]", QuitReasons::TestApp, 1}, // unchanged: no second record
        {"[1]", QuitReasons::Reboot, 2},
        {"[0]", QuitReasons::Poweroff, 3},
    };
    for (const auto& k : cases) {
        quit->getTranslator<TwoStateTranslator>()->sendFalse();
        ASSERT_FALSE(quitRequested(*c.map));
        EXPECT_EQ(c.call("quit", k.arguments), "null");
        EXPECT_EQ(QuitReasons::current(), k.reason) << k.arguments;
        EXPECT_EQ(hooks.load(), k.hooks) << k.arguments;
        EXPECT_TRUE(quitRequested(*c.map)) << k.arguments;
        EXPECT_EQ(c.call("quitReason", "[]"), QString::number(k.reason)) << k.arguments;
    }
}

TEST_F(ScriptRootQuit, AMissingQuitPropertyIsMadeOnTheMainThread)
{
    ProbeController c;
    EXPECT_EQ(c.call("quit", "[7]"), "null");
    EXPECT_TRUE(c.map->hasProperty("/Client/Quit"));
    EXPECT_TRUE(kiv::testing::waitFor([&] { return quitRequested(*c.map); }));
    EXPECT_EQ(hooks.load(), 1);
}

TEST_F(ScriptRootQuit, AQuitPropertyOfAnotherKindIsLeftAlone)
{
    ProbeController c;
    c.map->createProperty("/Client/Quit", State::makeString(), true);
    EXPECT_EQ(c.call("quit", "[]"), "null");
    EXPECT_EQ(c.map->findProperty("/Client/Quit")->translatorType(), StateType::String);
}

TEST_F(ScriptRootQuit, AForcedQuitLeavesTheApplicationsLoop)
{
    ProbeController c;
    // The application's own loop: unlike a nested one, it leaves the main
    // thread able to run loops again once it returns.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    giveUp.start(10000);
    c.thread.runOnScriptThread([&] {
        QVariant ignored;
        QMetaObject::invokeMethod(c.thread.deviceObject(), "call", Q_RETURN_ARG(QVariant, ignored),
                                  Q_ARG(QVariant, "quit"), Q_ARG(QVariant, QVariant(QVariantList{5, true})));
    });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the forced quit ended the loop";
    EXPECT_EQ(QuitReasons::current(), QuitReasons::UpdateFirmware);
    EXPECT_EQ(hooks.load(), 1);
    EXPECT_FALSE(quitRequested(*c.map)) << "a forced quit does not go through the client";
}

TEST_F(ScriptRootQuit, TheExitCodeIsTheProcesssOwn)
{
    ProbeController c;
    ProbeController other;
    EXPECT_EQ(c.call("exitCode", "[]"), "0");
    EXPECT_EQ(c.call("setExitCode", "[3]"), "null");
    EXPECT_EQ(QuitReasons::exitCode(), 3);
    EXPECT_EQ(other.call("exitCode", "[]"), "3");
    EXPECT_EQ(other.call("setExitCode", "[-7]"), "null");
    EXPECT_EQ(c.call("exitCode", "[]"), "-7") << "the last write wins";
}
} // namespace
