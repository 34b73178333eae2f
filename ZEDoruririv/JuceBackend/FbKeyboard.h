#pragma once
// Keyboard input of the framebuffer back-end: evdev key codes through
// xkbcommon (model "pc105", the library's default layout) to key symbols and
// text, the modifier flags and held-key bits, and the JUCE key code each
// press delivers. The power keys are system keys: they go to the top-level
// window's SystemKeyHandler instead of the focused component. Message thread
// only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <bitset>
#include <cstdint>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace juce {

// Implemented by top-level windows that take the unit's power key.
class SystemKeyHandler {
public:
    virtual ~SystemKeyHandler() = default;
    virtual void systemPowerKeyPressed() = 0;
    virtual void systemKeyReserved() {}
};

class FbKeyboard {
public:
    struct Result {
        uint32_t sym = 0;
        juce_wchar character = 0;
        String text;
        bool down = false;
        bool modifiersChanged = false;
        bool keyDownChange = false;
        bool keyPressed = false;
        bool systemKey = false;
        int keyCode = 0;
    };

    // False when xkbcommon cannot build the keymap.
    bool create();
    void release();
    ~FbKeyboard() { release(); }

    // evdev key code (libinput's), pressed or released.
    Result handleKey(uint32_t evdevKey, bool pressed);

    // The JUCE key code of a key symbol for a press (0: none), and whether
    // the press counts as a key press without text.
    static void mapPress(uint32_t sym, int& keyCode, bool& keyPressed, bool& systemKey);
    static int extendedCode(uint32_t sym) { return static_cast<int>((sym & 0xFF) | 0x10000000u); }

    int getModifierState() const { return modifierState; }
    void setModifierState(int state) { modifierState = state; }
    bool isSymbolDown(uint32_t sym) const { return sym < 0x10000 && keyDown[sym]; }

private:
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    int modifierState = 0;
    std::bitset<0x10000> keyDown;
};

} // namespace juce
