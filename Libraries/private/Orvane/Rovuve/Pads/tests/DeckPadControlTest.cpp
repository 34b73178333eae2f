// The pad pages' view of the deck's slicer: read and written through the
// slicer's two-state property, and nothing while that has no two-state
// translator.
#include "Rovuve/Pads/DeckPadControl.h"
#include "Rovuve/Pads/tests/PadsTestSupport.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(DeckPadControl, ThePadStateIsTheSlicersOnOffState)
{
    const std::string active = "/Rovuve/Deck2/Track/Slicer/Active";
    struct Case
    {
        const char* name;
        // Creates the slicer's property (or not) before and after the control.
        std::function<void(StateMap&)> before, after;
        bool initially;
        bool afterWrite; // state read after setPadState(true)
        bool written;    // the property holds true afterwards
    };
    const auto twoState = [active](bool on) {
        return [active, on](StateMap& m) { m.createProperty(active, State::makeTwoStateWithValue(on ? 1 : 0, 0, "Off", "On", 0), true); };
    };
    const auto nothing = [](StateMap&) {};
    const Case cases[] = {
        {"the slicer on", twoState(true), nothing, true, true, true},
        {"the slicer off, then switched on", twoState(false), nothing, false, true, true},
        {"created after the control", nothing, twoState(false), false, true, true},
        {"no slicer property: false and no write", nothing, nothing, false, false, false},
        {"not a two-state property: false and no write",
         [active](StateMap& m) { m.createProperty(active, State::makeIntegerRange(0, 4), true); }, nothing, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kiv::refptr<StateMap> map = padstest::makeMap({});
        const kiv::refptr<StateNode> rovuve = kiv::makeRef<StateNode>(nullptr, "Rovuve", map);
        const kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(rovuve.get(), "Deck2", map);
        c.before(*map);
        const kiv::refptr<DeckPadControl> pads = kiv::makeRef<DeckPadControl>(deck.get(), map, 1);
        c.after(*map);
        EXPECT_EQ(pads->getPath(), "/Rovuve/Deck2/Pads");
        EXPECT_EQ(pads->padState(), c.initially);
        pads->setPadState(true);
        EXPECT_EQ(pads->isSlicerActive(), c.afterWrite);
        const auto t = map->getProperty(active)->getTranslator<TwoStateTranslator>();
        EXPECT_EQ(t && t->state(), c.written);
        pads->setSlicerActive(false);
        EXPECT_FALSE(pads->padState());
    }
}

} // namespace
