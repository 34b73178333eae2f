#include "JuceBackend/FbKeyboard.h"

#include <xkbcommon/xkbcommon.h>

namespace juce {

bool FbKeyboard::create()
{
    release();
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return false;
    xkb_rule_names names{};
    names.model = "pc105";
    keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    state = xkb_state_new(keymap);
    return state != nullptr;
}

void FbKeyboard::release()
{
    if (state)
        xkb_state_unref(state);
    if (keymap)
        xkb_keymap_unref(keymap);
    if (context)
        xkb_context_unref(context);
    state = nullptr;
    keymap = nullptr;
    context = nullptr;
}

void FbKeyboard::mapPress(uint32_t sym, int& keyCode, bool& keyPressed, bool& systemKey)
{
    if ((sym & 0xFF00) != 0xFF00 && sym != XKB_KEY_ISO_Left_Tab)
        return;
    keyPressed = true;
    switch (sym) {
    // The keypad's characters keep their code but count as presses only
    // through their text.
    case XKB_KEY_KP_Divide: keyCode = '/'; keyPressed = false; return;
    case XKB_KEY_KP_Multiply: keyCode = '*'; keyPressed = false; return;
    case XKB_KEY_KP_Add: keyCode = '+'; keyPressed = false; return;
    case XKB_KEY_KP_Subtract: keyCode = 0xAD; keyPressed = false; return;
    case XKB_KEY_KP_Enter: keyCode = 0x0D; return;
    case XKB_KEY_KP_Home: keyCode = extendedCode(XKB_KEY_Home); return;
    case XKB_KEY_KP_Left: keyCode = extendedCode(XKB_KEY_Left); return;
    case XKB_KEY_KP_Up: keyCode = extendedCode(XKB_KEY_Up); return;
    case XKB_KEY_KP_Right: keyCode = extendedCode(XKB_KEY_Right); return;
    case XKB_KEY_KP_Down: keyCode = extendedCode(XKB_KEY_Down); return;
    case XKB_KEY_KP_Page_Up: keyCode = extendedCode(XKB_KEY_Page_Up); return;
    case XKB_KEY_KP_Page_Down: keyCode = extendedCode(XKB_KEY_Page_Down); return;
    case XKB_KEY_KP_End: keyCode = extendedCode(XKB_KEY_End); return;
    case XKB_KEY_KP_Insert: keyCode = extendedCode(XKB_KEY_Insert); return;
    case XKB_KEY_KP_Delete:
    case XKB_KEY_Delete: keyCode = extendedCode(XKB_KEY_Delete); return;
    default:
        if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) {
            keyCode = static_cast<int>('0' + (sym - XKB_KEY_KP_0));
            keyPressed = false;
            return;
        }
        switch (sym) {
        case 0x1005FF76u:
        case 0x1005FF7Du:
        case 0x1008FF21u:
        case 0x1008FF2Au: systemKey = true; return;
        case XKB_KEY_Home:
        case XKB_KEY_Left:
        case XKB_KEY_Up:
        case XKB_KEY_Right:
        case XKB_KEY_Down:
        case XKB_KEY_Page_Up:
        case XKB_KEY_Page_Down:
        case XKB_KEY_End:
        case XKB_KEY_Insert: keyCode = extendedCode(sym); return;
        case XKB_KEY_BackSpace:
        case XKB_KEY_Tab:
        case XKB_KEY_Return:
        case XKB_KEY_Escape: keyCode = static_cast<int>(sym & 0xFF); return;
        case XKB_KEY_ISO_Left_Tab: keyCode = 9; return;
        default: break;
        }
        if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F16)
            keyCode = extendedCode(sym);
        else
            keyPressed = false;
        return;
    }
}

FbKeyboard::Result FbKeyboard::handleKey(uint32_t evdevKey, bool pressed)
{
    Result r;
    if (!state)
        return r;
    const xkb_keycode_t key = evdevKey + 8;
    r.sym = xkb_state_key_get_one_sym(state, key);
    char text[64] = {};
    xkb_state_key_get_utf8(state, key, text, sizeof text);
    r.text = String::fromUTF8(text);
    r.character = r.text.isEmpty() ? 0 : r.text[0];
    r.down = pressed;
    const int before = modifierState;
    bool modifierKey = false;
    auto flag = [&](int bit) {
        modifierKey = true;
        modifierState = pressed ? (modifierState | bit) : (modifierState & ~bit);
    };
    switch (r.sym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R: flag(1); break;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R: flag(2); break;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R: flag(4); break;
    case XKB_KEY_Scroll_Lock:
    case XKB_KEY_Num_Lock:
    case XKB_KEY_Caps_Lock: modifierKey = true; break;
    default: break;
    }
    r.keyDownChange = r.sym != 0 && !modifierKey;
    xkb_state_update_key(state, key, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (r.sym < 0x10000)
        keyDown[r.sym] = pressed;
    r.modifiersChanged = modifierState != before;
    if (!pressed)
        return r;
    r.keyCode = static_cast<int>(r.character);
    mapPress(r.sym, r.keyCode, r.keyPressed, r.systemKey);
    if (r.text.isNotEmpty() || ((r.sym & 0xFF00) == 0 && r.sym > 7))
        r.keyPressed = true;
    return r;
}

} // namespace juce
