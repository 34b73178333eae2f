// Binding a hardware pad to a row of a mode's table: the nine redirects and
// the pad's index in the mode.
#include "Rovuve/Pads/DeckPad.h"
#include "Rovuve/Pads/tests/PadsTestSupport.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct PadFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = padstest::makeMap({});
    kiv::refptr<StateNode> pads = kiv::makeRef<StateNode>(nullptr, "Pads", map);

    kiv::refptr<DeckPad> pad(int index)
    {
        return kiv::makeRef<DeckPad>(pads.get(), "Pad" + std::to_string(index + 1), map, index);
    }
    // Where each redirect points ("" when it has no target).
    static std::map<std::string, std::string> targets(const DeckPad& pad)
    {
        std::map<std::string, std::string> out;
        for (const char* name : DeckPad::kRedirectNames) {
            const kiv::refptr<Property> target = pad.redirect(name)->target();
            out[name] = target ? target->path() : std::string();
        }
        return out;
    }
    int realIndex(const DeckPad& pad)
    {
        return map->getProperty(pad.getPath() + "/RealPadIndex")->getTranslator<IntegerTranslator>()->getUnnormalizedInt();
    }
};

TEST_F(PadFixture, ARowPointsEveryRedirectOfItsColumnsWithTheDeckNumber)
{
    using Mode = PerformancePadsMode;
    const std::string t1 = "/Rovuve/Deck1/Track/", t2 = "/Rovuve/Deck2/Track/";
    struct Row
    {
        Mode mode;
        int padIndex, row, deckIndex;
        std::map<std::string, std::string> expected; // redirects not named here have no target
        int realIndex;
    };
    const Row rows[] = {
        {Mode::Cue, 0, 0, 0,
         {{"Action", t1 + "QuickCue1"}, {"ShiftAction", t1 + "DeleteQuickCue1"}, {"State", t1 + "QuickCue1Exists"},
          {"Label", t1 + "QuickCue1Name"}, {"Color", t1 + "QuickCue1Color"}, {"Icon", t1 + "QuickCue1Icon"}},
         0},
        {Mode::Cue, 3, 3, 1,
         {{"Action", t2 + "QuickCue4"}, {"ShiftAction", t2 + "DeleteQuickCue4"}, {"State", t2 + "QuickCue4Exists"},
          {"Label", t2 + "QuickCue4Name"}, {"Color", t2 + "QuickCue4Color"}, {"Icon", t2 + "QuickCue4Icon"}},
         3},
        // An empty state pattern in a present column lights the pad with its action.
        {Mode::ManualLoop, 0, 0, 0, {{"Action", t1 + "HalveLoop"}, {"ShiftAction", t1 + "HalveLoop"}, {"State", t1 + "HalveLoop"}}, 0},
        {Mode::ManualLoop, 4, 4, 0,
         {{"Action", t1 + "LoopIn"}, {"ShiftAction", t1 + "DeleteLoopIn"}, {"State", t1 + "LoopInState"}}, 4},
        {Mode::AutoLoop, 7, 7, 1,
         {{"Action", t2 + "SetAutoLoop11"}, {"ShiftAction", t2 + "SetAutoLoopShift11"},
          {"State", t2 + "SetAutoLoopState11"}, {"Label", t2 + "AutoLoopLabel11"},
          {"BackgroundActive", t2 + "SetAutoLoopState11"}},
         7},
        {Mode::Slicer, 2, 2, 0,
         {{"Action", t1 + "Slicer/Slice3"}, {"State", t1 + "Slicer/SliceActive3"}, {"Flash", t1 + "Slicer/Slice3"},
          {"Label", t1 + "Slicer/Slice3Label"}, {"Color", t1 + "Slicer/SliceColor3"}},
         2},
    };
    for (const Row& r : rows) {
        const kiv::refptr<DeckPad> p = pad(r.padIndex);
        p->bindToTable(&PadBindingTable::forMode(r.mode), r.row, r.deckIndex);
        std::map<std::string, std::string> expected;
        for (const char* name : DeckPad::kRedirectNames)
            expected[name] = r.expected.count(name) ? r.expected.at(name) : std::string();
        EXPECT_EQ(targets(*p), expected) << int(r.mode) << " row " << r.row;
        EXPECT_EQ(realIndex(*p), r.realIndex) << int(r.mode) << " row " << r.row;
    }
}

TEST_F(PadFixture, NoTableOrARowPastThePadsClearsTheRedirectsAndShowsIndexZero)
{
    const PadBindingTable& cues = PadBindingTable::forMode(PerformancePadsMode::Cue);
    PadBindingTable shortTable = cues;
    shortTable.padCount = 4;
    PadBindingTable tooLong = cues;
    tooLong.padCount = 12; // more pads than its columns hold
    struct Case { const PadBindingTable* table; int row; const char* why; };
    const Case cases[] = {{nullptr, 0, "no table"}, {&shortTable, 4, "row at the pad count"},
                          {&cues, 8, "row past the table"}, {&tooLong, 9, "row past the columns"},
                          {&cues, -1, "negative row"}};
    const kiv::refptr<DeckPad> p = pad(5);
    for (const Case& c : cases) {
        p->bindToTable(&cues, 5, 0);
        ASSERT_EQ(targets(*p)["Action"], "/Rovuve/Deck1/Track/QuickCue6");
        ASSERT_EQ(realIndex(*p), 5);
        p->bindToTable(c.table, c.row, 0);
        for (const auto& [name, target] : targets(*p))
            EXPECT_EQ(target, "") << name << ": " << c.why;
        EXPECT_EQ(realIndex(*p), 0) << c.why;
    }
}

TEST_F(PadFixture, TheIndexOffsetMovesThePadsIndexWithinItsRange)
{
    PadBindingTable table = PadBindingTable::forMode(PerformancePadsMode::LoopRoll);
    struct Case { int offset, padIndex, realIndex; };
    for (const Case& c : {Case{8, 2, 10}, Case{8, 7, 15}, Case{12, 7, 16}}) { // 19 clamps to the range's top
        table.indexOffset = c.offset;
        const kiv::refptr<DeckPad> p = pad(c.padIndex);
        p->bindToTable(&table, c.padIndex, 0);
        EXPECT_EQ(realIndex(*p), c.realIndex) << c.offset << " + " << c.padIndex;
        EXPECT_EQ(targets(*p)["Action"], "/Rovuve/Deck1/Track/Loop/QuickLoop" + std::to_string(c.padIndex + 1));
    }
}

} // namespace
