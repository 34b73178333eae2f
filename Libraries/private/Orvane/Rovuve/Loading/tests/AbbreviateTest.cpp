#include "Rovuve/Loading/LibrarianTrackDataFactory.h"

#include <gtest/gtest.h>

TEST(AbbreviateStep, WalksThroughTheStages)
{
    // "new drum loop" never fits: camel case, then vowels from the end, then one
    // middle character.
    const char* const expected[] = {"newDrumLoop", "newDrumLop", "newDrumLp", "newDrmLp", "nwDrmLp", "nwDmLp"};
    QString text = "new drum loop";
    int stage = -1;
    for (const char* step : expected) {
        text = abbreviateStep(text, stage);
        EXPECT_EQ(text, step);
    }
    EXPECT_EQ(stage, 3);
}

TEST(AbbreviateStep, Cases)
{
    struct Case
    {
        const char* input;
        int stageIn;
        const char* output;
        int stageOut;
    } cases[] = {
        {"  a   b ", -1, "a b", 1},
        {"a b c", 1, "aB c", 2},
        {"drum loop", 1, "drumLoop", 2},
        {"xyz", 1, "xz", 3}, // no space, no vowel: middle character
        {"", 2, "", 3},
        {"abc", 3, "ac", 3},
    };
    for (const Case& c : cases) {
        int stage = c.stageIn;
        EXPECT_EQ(abbreviateStep(c.input, stage), c.output) << c.input;
        EXPECT_EQ(stage, c.stageOut) << c.input;
    }
}
