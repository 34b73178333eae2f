// The beat-grid lock as the grid-editing operations read it.
#include "Rovuve/Transport/BeatGridControl.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct LockCase
{
    const char* name;
    std::function<void(TwoStateTranslator&)> act;
    bool locked;
};

TEST(BeatGridControl, LockFollowsTheTwoStateProperty)
{
    const LockCase cases[] = {
        {"unlocked at start", [](TwoStateTranslator&) {}, false},
        {"locked", [](TwoStateTranslator& t) { t.sendTrue(); }, true},
        {"locked then unlocked",
         [](TwoStateTranslator& t) {
             t.sendTrue();
             t.sendFalse();
         },
         false},
        {"written as a controller value", [](TwoStateTranslator& t) { t.setValue(1.0f, 0, 0); }, true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<StateMap> map =
            kiv::testing::makeTestStateMap();
        const kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(nullptr, "Deck1", map);
        const kiv::refptr<BeatGridControl> grid = kiv::makeRef<BeatGridControl>(deck.get(), "Track", map);
        const kiv::refptr<Property> property = map->getProperty("/Deck1/Track/IsBeatGridLocked");
        ASSERT_EQ(property, grid->lockedProperty());
        const auto translator = property->getTranslator<TwoStateTranslator>();
        ASSERT_TRUE(translator);
        EXPECT_EQ(translator->stringForState(false), "Unlocked");
        EXPECT_EQ(translator->stringForState(true), "Locked");
        c.act(*translator);
        EXPECT_EQ(grid->isBeatGridLocked(), c.locked);
    }
}

} // namespace
