// The speaker knob's hardware volume: gain words and the bytes that reach the
// ALSA element, and every set-up and write failure of the element.
#include "Rovuve/Controls/SpeakerChannelControl.h"

#include "Rovuve/Audio/Host/alsa/FakeAlsaApi.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"
#include "kivUtils/testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(SpeakerVolume, KnobPositionsGiveTheAmplifierGainBytes)
{
    struct Row { int32_t knob; uint32_t gain; Bytes word; };
    const Row rows[] = {{127, 8388608, {0x00, 0x80, 0x00, 0x00}},
                        {126, 0x0078D6FD, {0x00, 0x78, 0xD6, 0xFD}},
                        {0, 27, {0x00, 0x00, 0x00, 0x1B}},
                        {1, 5939, {0x00, 0x00, 0x17, 0x33}}, // -63 dB
                        {128, 8388608, {0x00, 0x80, 0x00, 0x00}},
                        {-1, 8388608, {0x00, 0x80, 0x00, 0x00}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.knob);
        EXPECT_EQ(SpeakerChannelControl::gainWord(r.knob), r.gain);
        const auto bytes = SpeakerChannelControl::payload(r.knob);
        Bytes twice = r.word;
        twice.insert(twice.end(), r.word.begin(), r.word.end());
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), twice);
    }
    for (int32_t m = 2; m <= 127; ++m)
        EXPECT_GT(SpeakerChannelControl::gainWord(m), SpeakerChannelControl::gainWord(m - 1)) << m;
}

struct SpeakerFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(kiv::makeRef<OrvaneTranslatorFactory>());
    kiv::refptr<StateNode> mixer = kiv::makeRef<StateNode>(nullptr, "Mixer", map);
    std::shared_ptr<kivAlsa::FakeAlsaApi> alsa = std::make_shared<kivAlsa::FakeAlsaApi>();
    kiv::testing::LogCapture log;

    kivAlsa::FakeControlElement volume()
    {
        kivAlsa::FakeControlElement e;
        e.name = "Volume Control";
        return e;
    }
    void card(std::vector<kivAlsa::FakeControlElement> elements)
    {
        kivAlsa::FakeCard other{"PCH", {}, false, {}};
        kivAlsa::FakeCard wm58{"WM58", {}, false, std::move(elements)};
        alsa->setCards({other, wm58});
    }
    kiv::refptr<SpeakerChannelControl> make()
    {
        auto c = kiv::makeRef<SpeakerChannelControl>(mixer.get(), map, kiv::makeRef<kiv::DspChain>(), alsa);
        c->initHardwareVolume();
        return c;
    }
    void knob(const kiv::refptr<SpeakerChannelControl>& c, int v)
    {
        c->knob()->getTranslator<IntegerTranslator>()->setUnnormalized(v);
    }
    std::vector<Bytes> writes() { return alsa->element(1, "Volume Control")->writes; }
};

TEST_F(SpeakerFixture, KnobChangesReadThenWriteTheElement)
{
    card({volume()});
    auto speaker = make();
    ASSERT_TRUE(speaker->hasHardwareVolume());
    for (int v : {127, 126, 0})
        knob(speaker, v);
    const std::vector<Bytes> expected = {{0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},
                                         {0x00, 0x78, 0xD6, 0xFD, 0x00, 0x78, 0xD6, 0xFD},
                                         {0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x1B}};
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(alsa->element(1, "Volume Control")->reads, 3);
    EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join("\n").toStdString();
}

TEST_F(SpeakerFixture, SetUpFailuresLeaveTheSpeakerWithoutHardwareVolume)
{
    struct Case { const char* name; bool hasCard; int type; unsigned count; const char* logged; };
    const Case cases[] = {
        {"no card", false, kivAlsa::kElemTypeBytes, 8, "Failed to open control for WM58 Speaker. Error -19"},
        {"no element", true, -1, 8, "Failed to read control info for WM58 Speaker. Error -19"},
        {"integer element", true, 2, 8, "Failed to init control for WM58 Speaker. Error unexpected element type"},
        {"short element", true, kivAlsa::kElemTypeBytes, 7, "Failed to init control for WM58 Speaker. Error control too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        if (!c.hasCard) {
            alsa->setCards({kivAlsa::FakeCard{"PCH", {}, false, {}}});
        } else {
            auto e = volume();
            if (c.type < 0)
                e.name = "Master";
            e.type = c.type;
            e.count = c.count;
            card({e});
        }
        auto speaker = make();
        EXPECT_FALSE(speaker->hasHardwareVolume());
        EXPECT_EQ(log.count(QtInfoMsg, c.logged), 1) << log.texts().join("\n").toStdString();
        knob(speaker, 100);
        if (c.hasCard && c.type >= 0) {
            EXPECT_TRUE(writes().empty());
        }
    }
}

TEST_F(SpeakerFixture, ReadAndWriteFailuresAreLoggedAndLeaveTheHardware)
{
    auto e = volume();
    e.readError = kivAlsa::kErrIo;
    card({e});
    auto speaker = make();
    knob(speaker, 120);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(log.count(QtInfoMsg, "Failed to read control value for WM58 Speaker -5"), 1);

    e.readError = 0;
    e.writeError = kivAlsa::kErrBusy;
    card({e});
    speaker = make();
    knob(speaker, 90);
    EXPECT_EQ(log.count(QtInfoMsg, "Failed to write control value for WM58 Speaker -16"), 1);
}

} // namespace
