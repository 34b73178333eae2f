// A track reaches a deck through the state map alone: a write of the deck's
// "TrackName" loads a FLAC made here and publishes "SongLoaded" with the
// track's data; bad files fire "SongLoadingFailed" with a failure code while
// the loaded track stays; results of superseded loads are dropped; and the
// file-only factory shares one track data per file, never per folder.
#include "Rovuve/Loading/FileTrackDataFactory.h"
#include "Rovuve/Loading/TrackDeckControl.h"
#include "Rovuve/Loading/TrackDeckControlValues.h"
#include "Rovuve/TrackData/KeyNotation.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Modifiers/QuickCueModifier.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <FLAC/stream_encoder.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace trackload_test {

void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "Loading_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// A 16-bit stereo FLAC of a sine at 44100 Hz.
bool writeFlac(const QString& path, double seconds, double frequency)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder)
        return false;
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    bool ok = FLAC__stream_encoder_init_file(encoder, QFile::encodeName(path).constData(), nullptr, nullptr) ==
              FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    const int frames = static_cast<int>(seconds * 44100.0);
    std::vector<FLAC__int32> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<FLAC__int32>(std::lround(12000.0 * std::sin(2.0 * M_PI * frequency * i / 44100.0)));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    ok = ok && FLAC__stream_encoder_process_interleaved(encoder, samples.data(), static_cast<unsigned>(frames));
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

// Counts the times a property turned on.
struct OnCounter : Property::Observer, kiv::refcounted
{
    int count = 0;
    void translatorChanged(Property*, kiv::refptr<Translator>) override {}
    void stateChanged(Property* property) override
    {
        const auto t = property->getTranslator<TwoStateTranslator>();
        if (t && t->state())
            ++count;
    }
};

class ThrowingFactory final : public ITrackDataFactory, public kiv::refcounted
{
public:
    kiv::refptr<ITrackData> createTrackData(const QString&) override { throw std::runtime_error("library gone"); }
    bool saveAllTrackData() override { return false; }
};

// Holds the load thread inside a request until the test lets it go, so the
// test can answer the request itself; then makes no track data.
class GateFactory final : public ITrackDataFactory, public kiv::refcounted
{
public:
    kiv::refptr<ITrackData> createTrackData(const QString&) override
    {
        entered = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return nullptr;
    }
    bool saveAllTrackData() override { return false; }
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

class TrackLoadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        good = dir.filePath("tone.flac");
        other = dir.filePath("other.flac");
        ASSERT_TRUE(writeFlac(good, 2.0, 440.0));
        ASSERT_TRUE(writeFlac(other, 1.0, 330.0));
        control = makeControl(1, nullptr);
        failed.count = 0;
        complete.count = 0;
        property("SongLoadingFailed")->addObserver(&failed);
        property("SongLoadingComplete")->addObserver(&complete);
    }

    void TearDown() override
    {
        property("SongLoadingFailed")->removeObserver(&failed);
        property("SongLoadingComplete")->removeObserver(&complete);
    }

    kiv::refptr<TrackDeckControl> makeControl(int deckNumber, kiv::refptr<ITrackDataFactory> factory)
    {
        decks.push_back(kiv::makeRef<StateNode>(rovuve.get(), "Deck" + std::to_string(deckNumber), map));
        return kiv::makeRef<TrackDeckControl>(std::move(factory), decks.back().get(), deckNumber - 1, map);
    }

    kiv::refptr<Property> property(const std::string& name, int deck = 1)
    {
        return map->getProperty("/Rovuve/Deck" + std::to_string(deck) + "/Track/" + name);
    }
    void writeTrackName(const QString& path, int deck = 1)
    {
        property("TrackName", deck)->getTranslator<StringTranslator>()->setString(path);
    }
    QString text(const std::string& name, int deck = 1)
    {
        return property(name, deck)->getTranslator<StringTranslator>()->text();
    }
    bool on(const std::string& name, int deck = 1)
    {
        return property(name, deck)->getTranslator<TwoStateTranslator>()->state();
    }
    int integer(const std::string& name, int deck = 1)
    {
        return property(name, deck)->getTranslator<IntegerTranslator>()->getUnnormalizedInt();
    }
    // What the audio thread and the idle step do with the deck's queue.
    static void drain(TrackDeckControl& deck)
    {
        deck.trackDeck()->events().tryProcessEvents();
        deck.trackDeck()->events().processEvents();
    }
    bool loadAndWait(const QString& path)
    {
        const int before = complete.count;
        writeTrackName(path);
        const bool done = kiv::testing::waitFor([&] { return complete.count > before; });
        drain(*control);
        return done;
    }

    QTemporaryDir dir;
    QString good;
    QString other;
    kiv::refptr<StateMap> map = (ensureApplication(), kiv::testing::makeTestStateMap());
    kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
    std::vector<kiv::refptr<StateNode>> decks;
    kiv::refptr<TrackDeckControl> control;
    kiv::refptr<OnCounter> failedCounter = kiv::makeRef<OnCounter>();
    kiv::refptr<OnCounter> completeCounter = kiv::makeRef<OnCounter>();
    OnCounter& failed = *failedCounter;
    OnCounter& complete = *completeCounter;
};

TEST_F(TrackLoadTest, AGeneratedFlacLoadsAndPublishesItsData)
{
    ASSERT_TRUE(loadAndWait(good));
    EXPECT_TRUE(on("SongLoaded"));
    EXPECT_FALSE(on("SongLoading"));
    EXPECT_EQ(failed.count, 0);
    EXPECT_EQ(text("TrackName"), good);
    EXPECT_EQ(text("FileName"), "tone.flac");
    EXPECT_EQ(text("SongName"), "tone");
    EXPECT_EQ(integer("TrackLength"), 88200);
    EXPECT_EQ(integer("TrackBytes"), static_cast<int>(QFileInfo(good).size()));
    EXPECT_EQ(text("TrackLengthFormatted"), "0:02");
    EXPECT_EQ(integer("ShowFileLoadError"), 0);
    EXPECT_TRUE(on("SongAnalyzed")) << "the provisional grid is all a file outside the library gets";

    ASSERT_TRUE(control->trackData());
    EXPECT_EQ(control->trackData()->path(), good);
    EXPECT_EQ(control->trackDeck()->trackData(), control->trackData()) << "the audio side took the track over";
    EXPECT_TRUE(control->trackDeck()->hasTrack()) << "what other threads see of the deck";
    ASSERT_TRUE(control->trackData()->beatGrid());
    EXPECT_TRUE(control->trackData()->beatGrid()->isValid);
    EXPECT_EQ(control->playCue()->trackData(), control->trackData());
    const auto state = control->playCue()->machineState();
    EXPECT_NE(state, PlayCueControl::Machine::State::Unloaded);
    EXPECT_NE(state, PlayCueControl::Machine::State::Analyzing);
}

TEST_F(TrackLoadTest, ANewTrackReplacesTheLoadedOne)
{
    ASSERT_TRUE(loadAndWait(good));
    const kiv::refptr<ITrackData> first = control->trackData();
    ASSERT_TRUE(loadAndWait(other));
    EXPECT_EQ(control->trackData()->path(), other);
    EXPECT_EQ(control->trackDeck()->trackData()->path(), other);
    EXPECT_EQ(integer("TrackLength"), 44100);
    EXPECT_FALSE(first->isInUse());
    EXPECT_TRUE(control->trackData()->isInUse());
}

struct BadFile
{
    const char* name;
    const char* file;
    QByteArray contents; // written when not null
    bool makeFolder;
    int code;
};

TEST_F(TrackLoadTest, ABadFileFailsWithACodeAndThePreviousTrackKeepsPlaying)
{
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919) & 0xff);
    const BadFile cases[] = {
        {"missing file", "nothing-here.flac", QByteArray(), false, TrackDeckControlLoadWorker::FILE_DOES_NOT_EXIST},
        {"noise named .flac", "noise.flac", noise, false, TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER},
        {"empty file", "empty.flac", QByteArray(""), false, TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER},
        {"truncated FLAC header", "cut.flac", QByteArray("fLaC\0\0\0\x22", 8), false,
         TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER},
        {"a folder", "folder.flac", QByteArray(), true, TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER},
        {"unknown suffix", "tone.xyz", QByteArray(), false, TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER},
    };
    ASSERT_TRUE(QFile::copy(good, dir.filePath("tone.xyz")));
    ASSERT_TRUE(loadAndWait(good));
    const kiv::refptr<ITrackData> playing = control->trackData();

    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        if (c.makeFolder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else if (!c.contents.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        const int before = failed.count;
        writeTrackName(path);
        ASSERT_TRUE(kiv::testing::waitFor([&] { return failed.count > before; }));
        drain(*control);
        EXPECT_EQ(integer("ShowFileLoadError"), c.code);
        EXPECT_FALSE(on("SongLoading"));
        EXPECT_TRUE(on("SongLoaded"));
        EXPECT_EQ(text("TrackName"), good) << "the name goes back to the track that plays";
        EXPECT_EQ(control->trackData(), playing);
        EXPECT_EQ(control->trackDeck()->trackData(), playing);
        EXPECT_EQ(control->playCue()->trackData(), playing);
        EXPECT_EQ(control->currentRequestId(), 0u);
    }
    EXPECT_EQ(complete.count, 1) << "no bad file completed a load";
}

// A reader result the deck cannot use (no reader in the track data, a suffix
// the client does not list) fails with FAILED_TO_CREATE_READER, replacing
// the code of the failure before it.
TEST_F(TrackLoadTest, AResultTheDeckCannotUseReplacesTheLastFailureCode)
{
    const auto gate = kiv::makeRef<GateFactory>();
    const kiv::refptr<TrackDeckControl> deck2 = makeControl(2, gate);
    const auto deck2FailedCounter = kiv::makeRef<OnCounter>();
    OnCounter& deck2Failed = *deck2FailedCounter;
    property("SongLoadingFailed", 2)->addObserver(&deck2Failed);
    const auto failWith = [&](int deck, OnCounter& counter, const QString& path) {
        const int before = counter.count;
        writeTrackName(path, deck);
        ASSERT_TRUE(kiv::testing::waitFor([&] { return counter.count > before; }));
    };
    const QString missing = dir.filePath("nothing-here.flac");

    // The client lists file types without ".flac".
    ASSERT_TRUE(loadAndWait(good));
    failWith(1, failed, missing);
    ASSERT_EQ(integer("ShowFileLoadError"), TrackDeckControlLoadWorker::FILE_DOES_NOT_EXIST);
    const std::string types = "/Client/SupportedFileTypes";
    map->getProperty(types)->set(State::fromQStringList({".mp3", ".wav"}, 0), true);
    failWith(1, failed, other);
    EXPECT_EQ(integer("ShowFileLoadError"), TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER) << "suffix";
    EXPECT_EQ(text("TrackName"), good);
    EXPECT_EQ(control->trackData()->path(), good) << "the loaded track stays";

    // A reader result without a reader, given while the load thread is held.
    failWith(2, deck2Failed, missing);
    ASSERT_EQ(integer("ShowFileLoadError", 2), TrackDeckControlLoadWorker::FILE_DOES_NOT_EXIST);
    writeTrackName(good, 2);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return gate->entered.load(); }));
    auto noReader = kiv::makeRef<ReaderPreparationInfo>();
    noReader->requestId = deck2->currentRequestId();
    noReader->path = good;
    noReader->status = TrackDeckControlLoadWorker::Succeeded;
    const int before = deck2Failed.count;
    deck2->onFinishedReaderCreation(noReader);
    gate->released = true;
    EXPECT_EQ(deck2Failed.count, before + 1);
    EXPECT_EQ(integer("ShowFileLoadError", 2), TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER) << "no reader";
    EXPECT_EQ(deck2->currentRequestId(), 0u);
    property("SongLoadingFailed", 2)->removeObserver(&deck2Failed);
}

TEST_F(TrackLoadTest, AFactoryThatThrowsReportsAFailureNotSuccess)
{
    const kiv::refptr<TrackDeckControl> deck2 = makeControl(2, kiv::makeRef<ThrowingFactory>());
    const auto counter = kiv::makeRef<OnCounter>();
    OnCounter& deck2Failed = *counter;
    property("SongLoadingFailed", 2)->addObserver(&deck2Failed);
    writeTrackName(good, 2);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return deck2Failed.count > 0; }));
    EXPECT_EQ(integer("ShowFileLoadError", 2), TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER);
    EXPECT_FALSE(on("SongLoaded", 2));
    EXPECT_EQ(text("TrackName", 2), QString());
    property("SongLoadingFailed", 2)->removeObserver(&deck2Failed);
}

TEST_F(TrackLoadTest, ResultsOfSupersededLoadsAreDropped)
{
    // Two requests in a row: the first one's results arrive with a request id
    // that is no longer current and change nothing.
    writeTrackName(good);
    writeTrackName(other);
    ASSERT_TRUE(kiv::testing::waitFor([&] { return complete.count > 0; }));
    drain(*control);
    EXPECT_EQ(control->trackData()->path(), other);
    EXPECT_EQ(control->trackDeck()->trackData()->path(), other);
    EXPECT_EQ(text("TrackName"), other);

    // Late results of an abandoned load, failed or successful, are dropped.
    auto lateFailure = kiv::makeRef<ReaderPreparationInfo>();
    lateFailure->requestId = 1;
    lateFailure->status = TrackDeckControlLoadWorker::Failed;
    lateFailure->error = TrackDeckControlLoadWorker::FILE_DOES_NOT_EXIST;
    control->onFinishedReaderCreation(lateFailure);
    auto lateInstall = kiv::makeRef<TrackDeckLoadInfo>();
    lateInstall->requestId = 1;
    lateInstall->status = TrackDeckControlLoadWorker::Failed;
    control->onFinishedLoadTrackToTrackDeck(lateInstall);

    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count, 0);
    EXPECT_EQ(complete.count, 1);
    EXPECT_TRUE(on("SongLoaded"));
    EXPECT_EQ(integer("ShowFileLoadError"), 0);
    EXPECT_EQ(control->trackData()->path(), other);
}

TEST_F(TrackLoadTest, UnloadEmptiesTheDeckAndAnEmptyNameStartsNothing)
{
    ASSERT_TRUE(loadAndWait(good));
    const std::string editLoopIn = "/GUI/TrackDeckEditLoopIn1";
    map->getProperty(editLoopIn)->set(State::makeTwoState("Off", "On", 1), true);
    const std::string albumArt = "/Rovuve/Deck1/AlbumArt";
    map->getProperty(albumArt)->set(State::makeStringFromBytes("\x89PNG", 4), true);
    ASSERT_FALSE(StateMap::getPropertyString(map.get(), albumArt).toString().isEmpty());
    const std::string keyMaster = "/Rovuve/Sync/KeySync/ManualKeyMasterDeck";
    map->getProperty(keyMaster)->set(
        State::fromQStringListWithIndex({"Auto", "Deck 1", "Deck 2", "Deck 3", "Deck 4"}, 1, 0, 0), true);
    ASSERT_TRUE(control->isManualKeyMaster());

    // Everything the unload must clear is given a value first.
    for (const char* name : {"Source", "ArtistName", "SongName", "Genre", "AlbumArtPath", "GlowmarkGuid", "MetaDataBPM"})
        property(name)->getTranslator<StringTranslator>()->setString("left over");
    property("SetOriginalKey")->getTranslator<StringTranslator>()->setString("Am");
    for (const char* name : {"SongImportedBPM", "SongImportedKey", "SlipMode", "ShowMultiChannelMixer", "Slicer/Active"})
        property(name)->getTranslator<TwoStateTranslator>()->sendTrue();
    property("Rating")->getTranslator<IntegerTranslator>()->setUnnormalized(80);
    property("Tune")->getTranslator<NormalizedFloatTranslator>()->setUnnormalized(3.0f);
    drain(*control);
    control->updateKeyDisplay();
    ASSERT_EQ(text("CurrentKey"), "Cm") << "A minor three semitones up";
    property("CurrentKeyCents")->getTranslator<NormalizedFloatTranslator>()->setUnnormalized(20.0f);
    int mode = 0;
    double ratio = 0.0;
    ASSERT_NE(control->keyCode(mode, ratio), 0);

    kiv::testing::LogCapture log;
    property("Unload")->getTranslator<TwoStateTranslator>()->sendTrue();
    drain(*control);
    EXPECT_EQ(log.count("] Track unloaded: " + good), 1);
    EXPECT_FALSE(map->getProperty(editLoopIn)->getTranslator<TwoStateTranslator>()->state());
    EXPECT_FALSE(map->hasProperty("/GUI/TrackDeckEditLoopOut1"));

    enum Kind { Text, Off, Integer, Unnormalized };
    const struct
    {
        const char* name; // under the deck's "Track" node, or a whole path
        Kind kind;
        double value; // Integer and Unnormalized
    } cleared[] = {
        {"TrackName", Text, 0},          {"TrackNetworkPath", Text, 0}, {"Source", Text, 0},
        {"ArtistName", Text, 0},         {"SongName", Text, 0},         {"FileName", Text, 0},
        {"Genre", Text, 0},              {"AlbumArtPath", Text, 0},     {"GlowmarkGuid", Text, 0},
        {"MetaDataBPM", Text, 0},        {"CurrentKey", Text, 0},       {"OriginalKey", Text, 0},
        {"SetOriginalKey", Text, 0},     {"PrevKey", Text, 0},          {"NextKey", Text, 0},
        {"/Rovuve/Deck1/AlbumArt", Text, 0},
        {"SongLoaded", Off, 0},          {"SongLoading", Off, 0},       {"SongLoadingComplete", Off, 0},
        {"SongLoadingFailed", Off, 0},   {"SongAnalyzed", Off, 0},      {"SongImportedBPM", Off, 0},
        {"SongImportedKey", Off, 0},     {"SlipMode", Off, 0},          {"SlipModeActive", Off, 0},
        {"ShowMultiChannelMixer", Off, 0}, {"Unload", Off, 0},          {"Slicer/Active", Off, 0},
        {"KeyOffset", Integer, 0},       {"Rating", Integer, 0},
        {"/Rovuve/Sync/KeySync/ManualKeyMasterDeck", Integer, 0},
        {"Tune", Unnormalized, 0.0},     {"CurrentKeyCents", Unnormalized, 0.0},
    };
    for (const auto& c : cleared) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<Property> p = c.name[0] == '/' ? map->getProperty(c.name) : property(c.name);
        switch (c.kind) {
        case Text:
            EXPECT_EQ(StateMap::getPropertyString(map.get(), p->path()).toString(), QString());
            break;
        case Off:
            EXPECT_FALSE(p->getTranslator<TwoStateTranslator>()->state());
            break;
        case Integer:
            if (const auto list = p->getTranslator<StringListTranslator>())
                EXPECT_EQ(list->index(), int(c.value)) << "an empty deck no longer leads key sync";
            else
                EXPECT_EQ(p->getTranslator<IntegerTranslator>()->getUnnormalizedInt(), int(c.value));
            break;
        case Unnormalized:
            EXPECT_NEAR(p->getTranslator<NormalizedFloatTranslator>()->unnormalized(), c.value, 1e-3);
            break;
        }
    }
    EXPECT_FALSE(control->isManualKeyMaster());
    // The key display starts over for the next track.
    EXPECT_EQ(control->keyCode(mode, ratio), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(ratio, 1.0);

    // A second unload of the empty deck changes nothing and logs nothing.
    map->getProperty(keyMaster)->getTranslator<StringListTranslator>()->setIndex(1);
    property("Unload")->getTranslator<TwoStateTranslator>()->sendTrue();
    drain(*control);
    EXPECT_EQ(log.count("Track unloaded"), 1);
    EXPECT_EQ(map->getProperty(keyMaster)->getTranslator<StringListTranslator>()->index(), 1);
    EXPECT_FALSE(on("SongLoaded"));
    EXPECT_EQ(text("TrackName"), QString());
    EXPECT_FALSE(control->trackData());
    EXPECT_FALSE(control->trackDeck()->trackData());
    EXPECT_FALSE(control->trackDeck()->hasTrack());
    EXPECT_EQ(control->playCue()->machineState(), PlayCueControl::Machine::State::Unloaded);

    writeTrackName(QString());
    EXPECT_FALSE(on("SongLoading"));
    EXPECT_EQ(control->currentRequestId(), 0u);
}

// The deck's sync control as the unload sees it.
struct UnloadSync final : DeckSyncControlInjection
{
    bool synced = false;
    int leftSync = 0;
    void requestSwitchToTempoSync() override {}
    void requestDisableMaster(bool) override {}
    bool isSynced() const override { return synced; }
    void updateSyncState() override { ++leftSync; }
};

TEST_F(TrackLoadTest, AnUnloadedDeckLeavesSyncOrHandsItsSpeedBackToTheSlider)
{
    int refreshes = 0;
    control->setSpeedSliderRefresh([&refreshes] { ++refreshes; });
    UnloadSync sync;
    control->trackDeck()->setSyncControl(&sync);
    const struct
    {
        bool synced;
        int leftSync;
        int refreshes;
    } cases[] = {{false, 0, 1}, {true, 1, 0}, {false, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.synced ? "synced" : "free");
        ASSERT_TRUE(loadAndWait(good));
        sync.synced = c.synced;
        sync.leftSync = 0;
        refreshes = 0;
        property("Unload")->getTranslator<TwoStateTranslator>()->sendTrue();
        EXPECT_EQ(sync.leftSync, c.leftSync);
        EXPECT_EQ(refreshes, 0) << "not before the audio side has let the track go";
        drain(*control);
        EXPECT_EQ(control->wasSyncedAtUnload(), c.synced);
        EXPECT_EQ(refreshes, c.refreshes);
    }
    control->trackDeck()->setSyncControl(nullptr);
}

// A deck quantises cues, loops and jumps by the profile's grid entry; the
// master switch decides unless the list has an "Off" entry of its own. The
// step reaches the deck's stack through its queue.
TEST_F(TrackLoadTest, TheQuantiseStepFollowsTheGridListAndTheMasterSwitch)
{
    const std::string gridPath = "/Client/Preferences/Profile/Application/QuantizeToGrid";
    const std::string masterPath = "/Rovuve/Master/QuantizeEnabled";
    map->getProperty(gridPath)->set(State::fromQStringListWithIndex({"1/8", "1/4", "1/2", "1", "4", "x"}, 3, 3, 0), true);
    map->getProperty(masterPath)->set(State::makeTwoState("Off", "On", 0), true);
    map->getProperty(masterPath)->getTranslator<TwoStateTranslator>()->setIndex(1);
    // Deck 2 reads its list as is, deck 3 as a list that starts with "Off".
    const kiv::refptr<TrackDeckControl> plain = makeControl(2, nullptr);
    map->getProperty("/Configuration/QuantizeIncludesOffState")->set(State::makeStringLiteral("true"), true);
    const kiv::refptr<TrackDeckControl> withOff = makeControl(3, nullptr);
    const auto step = [](TrackDeckControl& deck) {
        drain(deck);
        PositionModifierStack& stack = deck.trackDeck()->positionModifiers();
        return std::pair<double, double>(stack.beatQuantizer().value, stack.quickCueModifier()->jumpResolution());
    };
    EXPECT_EQ(step(*plain), std::make_pair(8.0, 2.0)) << "a new deck takes the setting the map holds";
    EXPECT_EQ(step(*withOff), std::make_pair(4.0, 2.0));

    const struct
    {
        int index;
        bool master;
        std::pair<double, double> plain, withOff;
    } cases[] = {
        {0, true, {1.0, 2.0}, {0.0, 2.0}},  {3, true, {8.0, 2.0}, {4.0, 2.0}}, {4, true, {32.0, 4.0}, {8.0, 2.0}},
        {4, false, {0.0, 2.0}, {8.0, 2.0}}, {5, true, {0.0, 2.0}, {32.0, 4.0}}, {2, false, {0.0, 2.0}, {2.0, 2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.master ? " on" : " off"));
        map->getProperty(masterPath)->getTranslator<TwoStateTranslator>()->setIndex(c.master ? 1 : 0);
        map->getProperty(gridPath)->getTranslator<StringListTranslator>()->setIndex(c.index);
        EXPECT_EQ(step(*plain), c.plain);
        EXPECT_EQ(step(*withOff), c.withOff);
        const auto grid = map->getProperty(gridPath)->getTranslator<ExternalControllerTranslator>();
        EXPECT_EQ(grid->editable(), c.master) << "the list is offered while the master switch is on";
        const TrackDeckControlValues::QuantizeStep pure = TrackDeckControlValues::quantizeStep(c.index, false, c.master);
        EXPECT_EQ(std::make_pair(pure.grid, pure.span), c.plain);
    }
}

// What the property handler pushes into the deck's queue.
struct PushedEvents
{
    std::vector<double> pitchRatios;
    std::vector<bool> keyLocks;
    void pitch(const TimeStretchingEvents::PitchChanged& e) { pitchRatios.push_back(e.value); }
    void keyLock(const TimeStretchingEvents::KeyLockActive& e) { keyLocks.push_back(e.active); }
};

class TrackDeckPropertyHandlerTest : public TrackLoadTest
{
protected:
    void SetUp() override
    {
        TrackLoadTest::SetUp();
        events().addHandler(&pushed, &PushedEvents::pitch);
        events().addHandler(&pushed, &PushedEvents::keyLock);
    }
    void TearDown() override
    {
        events().removeHandler(&pushed, &PushedEvents::pitch);
        events().removeHandler(&pushed, &PushedEvents::keyLock);
        TrackLoadTest::TearDown();
    }
    EventManager& events() { return control->trackDeck()->events(); }
    void setTune(float semitones)
    {
        property("Tune")->getTranslator<NormalizedFloatTranslator>()->setUnnormalized(semitones);
        drain(*control);
    }
    float tune() { return property("Tune")->getTranslator<NormalizedFloatTranslator>()->unnormalized(); }
    void setText(const std::string& name, const QString& value)
    {
        property(name)->getTranslator<StringTranslator>()->setString(value);
    }
    void press(const std::string& name)
    {
        property(name)->getTranslator<TwoStateTranslator>()->sendTrue();
        property(name)->getTranslator<TwoStateTranslator>()->sendFalse();
        drain(*control);
    }
    PushedEvents pushed;
};

TEST_F(TrackDeckPropertyHandlerTest, TuneSendsOnePitchRatioPerChange)
{
    setTune(12.0f);
    setTune(12.0f);
    ASSERT_EQ(pushed.pitchRatios.size(), 1u) << "the same value twice is one change";
    EXPECT_NEAR(pushed.pitchRatios[0], std::pow(1.05946309435, 12.0), 1e-9);
    EXPECT_NEAR(pushed.pitchRatios[0], 2.0, 1e-3);
    press("DecrementKey");
    EXPECT_NEAR(tune(), 11.0f, 1e-3f);
    press("IncrementKeyByCent");
    EXPECT_NEAR(tune(), 11.01f, 2e-3f);
    press("KeyReset");
    EXPECT_NEAR(tune(), 0.0f, 1e-3f);
    ASSERT_EQ(pushed.pitchRatios.size(), 4u);
    EXPECT_NEAR(pushed.pitchRatios.back(), 1.0, 1e-6);
}

TEST_F(TrackDeckPropertyHandlerTest, DecimalResetKeepsOnlyTheFraction)
{
    const struct
    {
        float tune;
        float left;
    } cases[] = {{2.3f, 0.3f}, {2.7f, -0.3f}, {-2.7f, -0.7f}, {3.005f, 0.0f}, {-0.004f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tune);
        EXPECT_NEAR(TrackDeckControlValues::decimalTuneReset(c.tune), c.left, 1e-4f);
        setTune(c.tune);
        press("KeyResetDecimal");
        EXPECT_NEAR(tune(), c.left, 0.006f) << "the property moves in steps of its own grid";
    }
}

TEST_F(TrackDeckPropertyHandlerTest, KeyLockSkipsOneChangeWhenAskedTo)
{
    property("IgnoreNextKeyLockEvent")->getTranslator<TwoStateTranslator>()->sendTrue();
    property("KeyLock")->getTranslator<TwoStateTranslator>()->sendTrue();
    drain(*control);
    EXPECT_TRUE(pushed.keyLocks.empty());
    EXPECT_FALSE(on("IgnoreNextKeyLockEvent"));
    property("KeyLock")->getTranslator<TwoStateTranslator>()->sendFalse();
    drain(*control);
    EXPECT_EQ(pushed.keyLocks, std::vector<bool>{false});
    EXPECT_EQ(integer("KeyOffset"), 0);
}

TEST_F(TrackDeckPropertyHandlerTest, SetOriginalKeyTakesKeysAndRevertsAnythingElse)
{
    ASSERT_TRUE(loadAndWait(good));
    const QString aMinor = keyNameVariant(1, 0).toString();
    ASSERT_FALSE(aMinor.isEmpty());
    setText("SetOriginalKey", aMinor);
    EXPECT_EQ(text("OriginalKey"), aMinor);
    EXPECT_EQ(control->trackData()->key(), 1) << "a key set by hand goes to the loaded track";
    setText("SetOriginalKey", "xyz");
    EXPECT_EQ(text("SetOriginalKey"), aMinor) << "not a key: the current key is written back";
    EXPECT_EQ(text("OriginalKey"), aMinor);
    setText("SetOriginalKey", QString());
    EXPECT_EQ(text("OriginalKey"), QString());
    EXPECT_EQ(control->trackData()->key(), -1);
}

TEST_F(TrackDeckPropertyHandlerTest, TheKeyDisplayFollowsTuneKeyLockAndSpeed)
{
    ASSERT_TRUE(loadAndWait(good));
    control->updateKeyDisplay();
    EXPECT_EQ(text("CurrentKey"), QString()) << "no key known yet";
    EXPECT_EQ(text("PrevKey"), QString());

    setText("SetOriginalKey", "Am");
    control->updateKeyDisplay();
    EXPECT_EQ(text("CurrentKey"), "Am");
    EXPECT_EQ(text("PrevKey"), "G#m");
    EXPECT_EQ(text("NextKey"), "Bbm");
    EXPECT_EQ(integer("CurrentKeyIndex"), 1);

    setTune(2.0f);
    EXPECT_EQ(text("CurrentKey"), "Bm");
    EXPECT_EQ(integer("KeyOffset"), 2);
    setTune(12.0f);
    EXPECT_EQ(text("CurrentKey"), "Am");
    EXPECT_EQ(text("NextKey"), QString()) << "no key above the top of the range";

    double speed = 0.0;
    control->setSpeedRatioSource([&speed] { return speed; });
    property("KeyLock")->getTranslator<TwoStateTranslator>()->sendTrue();
    property("KeyLock")->getTranslator<TwoStateTranslator>()->sendFalse();
    drain(*control);
    speed = std::pow(1.05946309435, 3.0);
    control->updateKeyDisplay();
    EXPECT_EQ(text("CurrentKey"), "Cm") << "without key lock the speed moves the key";
    speed = 0.0;
    control->updateKeyDisplay();
    EXPECT_FALSE(text("CurrentKey").isEmpty()) << "a stopped platter counts as a tiny speed, not as no key";
}

TEST(TrackDeckControlValuesTest, KeyTonicFollowsTheNotation)
{
    using TrackDeckControlValues::keyTonic;
    EXPECT_EQ(keyTonic(-1, KeyNotation::kKeyIndex), -1);
    EXPECT_EQ(keyTonic(1, KeyNotation::kKeyIndex), 9) << "A, the relative minor of C";
    EXPECT_EQ(keyTonic(19, KeyNotation::kKeyIndex), 0);
    EXPECT_EQ(keyTonic(7, KeyNotation::kChromatic), 7) << "other notations pass through";
    const int stored = convertKeyNotation(1, KeyNotation::kKeyIndex, KeyNotation::kStored);
    EXPECT_EQ(keyTonic(stored, KeyNotation::kStored), 9);
    EXPECT_EQ(TrackDeckControlValues::parseKeyText("no key"), -1);
    EXPECT_EQ(TrackDeckControlValues::parseKeyText(keyNameVariant(5, 0).toString().toLower()), 5);
}

class FileTrackDataFactoryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("crate.2024/sub"));
        for (const char* name : {"crate.2024/a.flac", "crate.2024/b.flac"})
            ASSERT_TRUE(writeFlac(dir.filePath(name), 0.1, 440.0));
    }
    QTemporaryDir dir;
    kiv::refptr<FileTrackDataFactory> factory = kiv::makeRef<FileTrackDataFactory>();
};

TEST_F(FileTrackDataFactoryTest, OneTrackDataPerFileKeyedByTheWholePath)
{
    const QString a = dir.filePath("crate.2024/a.flac");
    const QString b = dir.filePath("crate.2024/b.flac");
    const kiv::refptr<ITrackData> first = factory->createTrackData(a);
    const kiv::refptr<ITrackData> second = factory->createTrackData(b);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second) << "two files in a folder with a dot in its name are two entries";
    EXPECT_NE(FileTrackDataFactory::cacheKey(a), FileTrackDataFactory::cacheKey(b));
    EXPECT_EQ(factory->createTrackData(dir.filePath("crate.2024/sub/../a.flac")), first)
        << "one file through two paths is one entry";
    EXPECT_EQ(factory->liveEntryCount(), 2);
}

TEST_F(FileTrackDataFactoryTest, AReleasedTrackDataIsNotReturnedAgain)
{
    const QString a = dir.filePath("crate.2024/a.flac");
    kiv::refptr<ITrackData> first = factory->createTrackData(a);
    first->setRating(80);
    first.reset();
    EXPECT_EQ(factory->liveEntryCount(), 0);
    const kiv::refptr<ITrackData> again = factory->createTrackData(a);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rating(), 0) << "a new object, not the released one";
    EXPECT_TRUE(factory->saveAllTrackData() == false) << "a file outside the library has nowhere to save to";
}

TEST_F(FileTrackDataFactoryTest, AMissingFileIsKeyedByItsAbsolutePath)
{
    const QString missing = dir.filePath("crate.2024/none.flac");
    EXPECT_EQ(FileTrackDataFactory::cacheKey(missing), QFileInfo(missing).absoluteFilePath());
    EXPECT_FALSE(factory->createTrackData(QString()));
    EXPECT_TRUE(factory->saveAllTrackData());
}

} // namespace trackload_test
