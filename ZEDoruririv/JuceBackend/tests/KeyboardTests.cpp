#include "JuceBackend/FbKeyboard.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace {

using juce::FbKeyboard;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keyboard.create()); }
    FbKeyboard::Result press(uint32_t key) { return keyboard.handleKey(key, true); }
    FbKeyboard::Result release(uint32_t key) { return keyboard.handleKey(key, false); }
    FbKeyboard keyboard;
};

TEST_F(Keyboard, PressesDeliverTheCodesOfTheUnit)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> held; // pressed before, released after
        uint32_t key;
        int keyCode;
        bool keyPressed;
        int modifiers;
    } cases[] = {
        {"Shift+Tab", {KEY_LEFTSHIFT}, KEY_TAB, 9, true, 1},
        {"Left", {}, KEY_LEFT, 0x10000051, true, 0},
        {"Escape", {}, KEY_ESC, 0x1B, true, 0},
        {"F5", {}, KEY_F5, 0x100000C2, true, 0},
        {"Ctrl+A", {KEY_LEFTCTRL}, KEY_A, 1, true, 2},
        {"a", {}, KEY_A, 'a', true, 0},
        {"KP_Subtract", {}, KEY_KPMINUS, 0xAD, true, 0},
        {"KP_Enter", {}, KEY_KPENTER, 0x0D, true, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t k : c.held)
            press(k);
        const FbKeyboard::Result r = press(c.key);
        EXPECT_EQ(r.keyCode, c.keyCode) << c.what;
        EXPECT_EQ(r.keyPressed, c.keyPressed) << c.what;
        EXPECT_TRUE(r.keyDownChange) << c.what;
        EXPECT_EQ(keyboard.getModifierState(), c.modifiers) << c.what;
        release(c.key);
        for (uint32_t k : c.held)
            release(k);
        EXPECT_EQ(keyboard.getModifierState(), 0) << c.what;
    }
    EXPECT_EQ(press(KEY_KPMINUS).text, "-");
}

TEST_F(Keyboard, KeypadDigitsFollowNumLock)
{
    FbKeyboard::Result arrow = press(KEY_KP4);
    release(KEY_KP4);
    EXPECT_EQ(arrow.keyCode, 0x10000051); // KP_Left
    press(KEY_NUMLOCK);
    release(KEY_NUMLOCK);
    const FbKeyboard::Result digit = press(KEY_KP4);
    EXPECT_EQ(digit.keyCode, '4');
    EXPECT_EQ(digit.text, "4");
    EXPECT_TRUE(digit.keyPressed);
}

TEST_F(Keyboard, ModifierKeysAloneOnlyChangeModifiers)
{
    const FbKeyboard::Result down = press(KEY_LEFTSHIFT);
    EXPECT_TRUE(down.modifiersChanged);
    EXPECT_FALSE(down.keyDownChange);
    EXPECT_FALSE(down.keyPressed);
    EXPECT_TRUE(keyboard.isSymbolDown(0xFFE1));
    const FbKeyboard::Result up = release(KEY_LEFTSHIFT);
    EXPECT_TRUE(up.modifiersChanged);
    EXPECT_FALSE(up.keyDownChange);
    EXPECT_FALSE(up.keyPressed);
    EXPECT_FALSE(keyboard.isSymbolDown(0xFFE1));
}

TEST_F(Keyboard, ThePowerKeyIsASystemKey)
{
    const FbKeyboard::Result r = press(KEY_POWER);
    EXPECT_TRUE(r.systemKey);
    struct Symbol {
        uint32_t sym;
        bool system;
    } symbols[] = {{0x1008FF2Au, true}, {0x1005FF76u, true}, {0xFF50u, false}};
    for (const Symbol& s : symbols) {
        int code = 0;
        bool pressed = false, system = false;
        FbKeyboard::mapPress(s.sym, code, pressed, system);
        EXPECT_EQ(system, s.system) << std::hex << s.sym;
    }
}

} // namespace
