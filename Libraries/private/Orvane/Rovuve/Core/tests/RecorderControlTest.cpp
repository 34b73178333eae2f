// The recorder's control on a player: file names of the sessions, the user's
// final name for a recording and its part files, the free-space watch, abort
// and discard, and the recording file move that never overwrites.
#include "Rovuve/Core/ControlHelpers.h"
#include "Rovuve/Core/MixerControl.h"
#include "Rovuve/Core/RecorderControl.h"
#include "Rovuve/Core/RecordingFiles.h"
#include "Rovuve/Core/tests/CoreTestSupport.h"
#include "Rovuve/Core/tests/WavTestSupport.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr const char* kDevices = "/Client/Librarian/DevicesController/RecordingDevices";
constexpr const char* kRecorder = "/Rovuve/Mixer/Recorder/";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct RecorderControlFixture : ::testing::Test
{
    QTemporaryDir drive;
    kiv::refptr<StateMap> map;
    kiv::refptr<StateNode> engine;
    kiv::refptr<MixerControl> mixer;
    RecorderControl* control = nullptr;
    ChannelRecorder* recorder = nullptr;
    RecorderControl::SpaceInfo space{1ull << 40, 1ull << 40, 1ull << 40};

    void SetUp() override
    {
        auto config = coretest::consoleConfiguration(2, false);
        config["Player"] = "true";
        map = coretest::makeMap(config);
        setDevices({"No device", drive.path()}, 1);
        map->getProperty("/Client/Preferences/CueSolo")->set(State::makeTwoStateWithValue(0, 0, "Off", "On", 0), true);
        engine = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        mixer = kiv::makeRef<MixerControl>(engine.get(), map);
        engine->addChild(mixer.get());
        mixer->mixer()->setSampleRate(44100.0f);
        control = mixer->recorderControl().get();
        ASSERT_TRUE(control);
        recorder = mixer->mixer()->recorder().get();
        control->setSpaceQuery([this](const QString&, RecorderControl::SpaceInfo& info) {
            info = space;
            return QString();
        });
    }
    void TearDown() override
    {
        recorder->stop();
        mixer.reset();
    }
    void setDevices(const QStringList& entries, int index)
    {
        map->getProperty(kDevices)->set(State::fromQStringListWithIndex(entries, index, 0, 0), true);
    }
    kiv::refptr<Property> at(const char* name) { return map->getProperty(std::string(kRecorder) + name); }
    bool on(const char* name) { return PropertyValues::twoState(at(name).get()); }
    void setOn(const char* name, bool value) { at(name)->getTranslator<TwoStateTranslator>()->setIndex(value ? 1 : 0); }
    QString text(const char* name) { return at(name)->getTranslator<StringTranslator>()->text(); }
    QString sessions() const { return QDir(drive.path()).filePath("Sessions"); }
    QStringList files() const { return QDir(sessions()).entryList(QDir::Files, QDir::Name); }
    void feed(int blocks)
    {
        std::vector<float> l(256, 0.5f), r(256, -0.5f);
        for (int b = 0; b < blocks; ++b)
            recorder->process(StereoPair{{l.data(), r.data()}}, 256);
    }
    // One recording: on, a little audio, an optional final name, off.
    void record(const QString& finalName = QString(), int blocks = 4)
    {
        setOn("Record", true);
        ASSERT_EQ(recorder->state(), ChannelRecorder::Recording) << control->lastError().toStdString();
        feed(blocks);
        if (!finalName.isNull())
            PropertyValues::setText(at("FileName").get(), finalName);
        setOn("Record", false);
        ASSERT_EQ(recorder->state(), ChannelRecorder::Idle);
    }
};

TEST_F(RecorderControlFixture, SessionsAreNumberedAndAFreedNumberIsTakenAgain)
{
    record();
    EXPECT_EQ(files(), (QStringList{"Session-0001.wav"}));
    record();
    record();
    EXPECT_EQ(files(), (QStringList{"Session-0001.wav", "Session-0002.wav", "Session-0003.wav"}));
    ASSERT_TRUE(QFile::remove(QDir(sessions()).filePath("Session-0002.wav")));
    setOn("Record", true);
    EXPECT_EQ(text("FileName"), "Session-0002.wav");
    EXPECT_TRUE(on("Active"));
    setOn("Record", false);
    EXPECT_FALSE(on("Active"));
    EXPECT_EQ(text("FileName"), "");
    EXPECT_TRUE(control->takeLastError().isEmpty());
}

TEST_F(RecorderControlFixture, TheChosenNameMovesTheRecordingAndItsPartsWithoutOverwriting)
{
    recorder->setFileSizeLimit(wav::kPcmHeaderBytes + 256 * ChannelRecorder::kFrameBytes * 2);
    record("Gig", 6);
    EXPECT_EQ(files(), (QStringList{"Gig.part2.wav", "Gig.part3.wav", "Gig.wav"}));
    record("Gig", 1);
    EXPECT_EQ(files(), (QStringList{"Gig.part2.wav", "Gig.part3.wav", "Gig.wav", "Gig_1.wav"}));
    // Every moved file is still a whole recording.
    for (const QString& name : files())
        EXPECT_TRUE(wavtest::read(QDir(sessions()).filePath(name))) << name.toStdString();

    const struct
    {
        const char* chosen;
        const char* expected;
    } suffixes[] = {{"Take", "Take.wav"}, {"Encore.wav", "Encore.wav"}, {"Loud.WAV", "Loud.WAV.wav"},
                    {"../Escape", "Escape.wav"}};
    for (const auto& row : suffixes) {
        record(row.chosen, 1);
        EXPECT_TRUE(files().contains(row.expected)) << row.chosen << ": " << files().join(' ').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(drive.path()).filePath("Escape.wav")));
}

TEST_F(RecorderControlFixture, RecordOnWhileRecordingAndOffWhileIdleChangeNothing)
{
    setOn("Record", false);
    EXPECT_TRUE(files().isEmpty());
    setOn("Record", true);
    const QString first = text("FileName");
    at("Record")->set(State::makeTwoStateWithValue(1, 0, "Off", "On", 0), true);
    EXPECT_EQ(recorder->state(), ChannelRecorder::Recording);
    EXPECT_EQ(text("FileName"), first);
    EXPECT_EQ(files().size(), 1);
}

// A controller's write that only carries a setting, a soft-takeover state,
// a learned expression or flashing (change kinds above 4) never starts or
// stops a recording, even when the value it holds says so; value changes do.
TEST_F(RecorderControlFixture, OnlyValueChangesFromControllersSwitchTheRecording)
{
    const auto external = at("Record")->getTranslator<ExternalControllerTranslator>();
    ASSERT_TRUE(external);
    using C = ExternalControllerTranslator;
    const struct
    {
        int kind;
        bool switches;
    } rows[] = {
        {C::SettingChanged, false}, {C::SoftTakeoverChanged, false}, {C::LearnedExpressionChanged, false},
        {C::FlashingChanged, false}, {C::PlainSet, true},          {C::SetToDefault, true},
    };
    for (const auto& row : rows) {
        external->setValue(1.0f, 0, uint(row.kind));
        EXPECT_EQ(recorder->state() == ChannelRecorder::Recording, row.switches) << "kind " << row.kind;
        if (row.switches) {
            feed(2);
            external->setValue(0.0f, 0, uint(row.kind));
            EXPECT_EQ(recorder->state(), ChannelRecorder::Idle) << "kind " << row.kind;
        }
        external->setValue(0.0f, 0, C::PlainSet);
    }
    EXPECT_EQ(files().size(), 2);
}

TEST_F(RecorderControlFixture, FreeSpaceThresholds)
{
    constexpr uint64_t MiB = 1024 * 1024;
    const struct
    {
        uint64_t available;
        bool warning, critical;
    } idleRows[] = {{500 * MiB, false, false}, {100 * MiB, true, false}, {500 * MiB, false, false}};
    for (const auto& row : idleRows) {
        space.available = row.available;
        control->checkDiskSpace();
        EXPECT_EQ(on("WarningDiskSpace"), row.warning) << row.available;
        EXPECT_EQ(on("CriticalDiskSpace"), row.critical) << row.available;
    }
    space.available = 100 * MiB - 1;
    control->checkDiskSpace();
    EXPECT_EQ(control->takeLastError(),
              "There is not enough space on this device to record. Please choose another destination.");

    space.available = 1ull << 40;
    int failures = 0;
    QObject::connect(control, &RecorderControl::recordingFailed, [&] { ++failures; });
    setOn("Record", true);
    const QString name = text("FileName");
    space.available = 100 * MiB - 1;
    mixer->update(); // the periodic pass checks the space while recording
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
    EXPECT_TRUE(on("CriticalDiskSpace"));
    EXPECT_FALSE(on("Record"));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(control->takeLastError(),
              QStringLiteral("Recording has stopped because destination drive is low on space. Recording saved as "
                             "\"%1\".").arg(name));
    EXPECT_TRUE(files().contains(name));
}

TEST_F(RecorderControlFixture, AbortKeepsTheFileAndDiscardRemovesAnEmptyFolder)
{
    setOn("Record", true);
    feed(2);
    const QString name = text("FileName");
    PropertyValues::setText(at("FileName").get(), "Unused");
    setOn("Abort", true);
    EXPECT_FALSE(on("Abort"));
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
    EXPECT_EQ(text("FileName"), "");
    EXPECT_EQ(text("RecordTime"), "00:00:00");
    EXPECT_EQ(files(), QStringList{name});

    ASSERT_TRUE(QFile::remove(QDir(sessions()).filePath(name)));
    setOn("Record", true);
    recorder->stop();
    control->resetRecording(true);
    EXPECT_FALSE(QFileInfo::exists(sessions()));
}

TEST_F(RecorderControlFixture, ADestinationIsChosenOnlyWhenOneDriveIsThere)
{
    setDevices({"No device", drive.path()}, 0);
    EXPECT_FALSE(control->hasRecordingDevice());
    EXPECT_TRUE(control->checkDestination());
    EXPECT_TRUE(control->hasRecordingDevice());
    EXPECT_EQ(control->destinationPath(), drive.path());
    setDevices({"No device", drive.path(), "/elsewhere"}, 0);
    EXPECT_FALSE(control->checkDestination());
    EXPECT_FALSE(control->hasRecordingDevice());
}

TEST_F(RecorderControlFixture, AWriteErrorStopsTheRecordingAndNamesTheCause)
{
    int failures = 0;
    QObject::connect(control, &RecorderControl::recordingFailed, [&] { ++failures; });
    const struct
    {
        int code;
        const char* text;
    } rows[] = {{ChannelRecorder::ErrorOverflow,
                 "Recording was stopped because drive speed is too slow to record. Please record to another drive."},
                {ChannelRecorder::ErrorWrite, "Error when writing to device."}};
    for (const auto& row : rows) {
        setOn("Record", true);
        const QString name = text("FileName");
        control->onRecorderError(row.code);
        EXPECT_EQ(control->takeLastError(), row.text);
        EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
        EXPECT_FALSE(on("Record"));
        EXPECT_TRUE(files().contains(name));
    }
    EXPECT_EQ(failures, 2);

    // The recording drive goes away while the recording view has paused.
    setOn("Record", true);
    recorder->pause();
    ASSERT_EQ(recorder->state(), ChannelRecorder::Armed);
    setDevices({"No device"}, 0);
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
    EXPECT_EQ(control->takeLastError(), "Error when writing to device.");
    EXPECT_EQ(failures, 3);
}

TEST(RecordingFileMove, NeverOverwritesAndKeepsTheSourceOnFailure)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Session-0001.wav");
    const QString taken = dir.filePath("Taken.wav");
    const QString missingFolder = dir.filePath("gone/Take.wav");
    ASSERT_TRUE(writeFile(source, "recording"));
    ASSERT_TRUE(writeFile(taken, "older take"));

    EXPECT_EQ(RecordingFiles::replaceFile(source, source), "");
    EXPECT_EQ(contents(source), "recording");

    EXPECT_EQ(RecordingFiles::replaceFile(taken, source),
              QStringLiteral("\"%1\" exists and could not be removed; original file at: \"%2\"").arg(taken, source));
    EXPECT_EQ(contents(taken), "older take");
    EXPECT_EQ(contents(source), "recording");

    EXPECT_EQ(RecordingFiles::replaceFile(missingFolder, source),
              QStringLiteral("\"%1\" exists and could not be removed; original file at: \"%2\"")
                  .arg(missingFolder, source));
    EXPECT_EQ(contents(source), "recording");

    const QString target = dir.filePath("Take.wav");
    EXPECT_EQ(RecordingFiles::replaceFile(target, source), "");
    EXPECT_EQ(contents(target), "recording");
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST(RecordingFileMove, AcrossFileSystemsTheCopyGetsItsNameInOneStep)
{
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/recording-move-XXXXXX"));
    if (!there.isValid() || QFileInfo(here.path()).canonicalFilePath().startsWith("/dev/shm"))
        GTEST_SKIP() << "no second file system (/dev/shm) to move across";
    const QString source = here.filePath("Session-0001.wav");
    const QByteArray data(3 * 1024 * 1024 + 17, 'r');
    ASSERT_TRUE(writeFile(source, data));
    ASSERT_TRUE(writeFile(there.filePath("Taken.wav"), "older take"));

    EXPECT_FALSE(RecordingFiles::replaceFile(there.filePath("Taken.wav"), source).isEmpty());
    EXPECT_EQ(contents(there.filePath("Taken.wav")), "older take");
    EXPECT_EQ(contents(source), data);

    EXPECT_EQ(RecordingFiles::replaceFile(there.filePath("Gig.wav"), source), "");
    EXPECT_EQ(contents(there.filePath("Gig.wav")), data);
    EXPECT_FALSE(QFileInfo::exists(source));
    // No temporary file is left beside the destination.
    EXPECT_EQ(QDir(there.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"Gig.wav", "Taken.wav"}));
}

TEST(RecordingFileNames, UniqueNamesByWidthAndSeparator)
{
    QTemporaryDir dir;
    const QString session = dir.filePath("Session.wav");
    EXPECT_EQ(RecordingFiles::makeUniqueFileName(QFileInfo(session), 4, "-").fileName(), "Session-0001.wav");
    EXPECT_EQ(RecordingFiles::makeUniqueFileName(QFileInfo(dir.filePath("Take.wav")), 0, "_").fileName(), "Take.wav");
    ASSERT_TRUE(writeFile(dir.filePath("Take.wav"), "x"));
    ASSERT_TRUE(writeFile(dir.filePath("Take_1.wav"), "x"));
    EXPECT_EQ(RecordingFiles::makeUniqueFileName(QFileInfo(dir.filePath("Take.wav")), 0, "_").fileName(),
              "Take_2.wav");
}

} // namespace
