#include "System/KeyCode.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>

namespace NX {

namespace {

struct KeyTables {
    std::map<String, VirtualKey> byName;
    std::map<VirtualKey, String> display;

    void Add(const char* name, VirtualKey key, const char* shown)
    {
        byName.emplace(String(name), key);
        if (shown)
            display.emplace(key, String(shown)); // the first display name of a value stays
    }

    KeyTables()
    {
        Add("VKEY_BACK", 8, nullptr);
        Add("VKEY_TAB", 9, nullptr);
        Add("VKEY_CLEAR", 12, "Clear");
        Add("VKEY_RETURN", 13, "Return");
        Add("VKEY_SHIFT", 16, "Shift");
        Add("VKEY_CONTROL", 17, "Control");
        Add("VKEY_MENU", 18, "Menu");
        Add("VKEY_PAUSE", 19, "Pause");
        Add("VKEY_CAPITAL", 20, "Capital");
        Add("VKEY_KANA", 21, "Kana");
        Add("VKEY_HANGEUL", 21, "Hangeul");
        Add("VKEY_HANGUL", 21, "Hangul");
        Add("VKEY_JUNJA", 23, "Junja");
        Add("VKEY_FINAL", 24, "Final");
        Add("VKEY_HANJA", 25, "Hanja");
        Add("VKEY_KANJI", 25, "Kanji");
        Add("VKEY_ESCAPE", 27, "Escape");
        Add("VKEY_CONVERT", 28, "Convert");
        Add("VKEY_NONCONVERT", 29, "Non-convert");
        Add("VKEY_ACCEPT", 30, "Accept");
        Add("VKEY_MODECHANGE", 31, "Mode Change");
        Add("VKEY_SPACE", 32, "Space");
        Add("VKEY_PAGEUP", 33, "Page Up");
        Add("VKEY_PAGEDN", 34, "Page Down");
        Add("VKEY_END", 35, "End");
        Add("VKEY_HOME", 36, "Home");
        Add("VKEY_LEFT", 37, "Left Arrow");
        Add("VKEY_UP", 38, "Up Arrow");
        Add("VKEY_RIGHT", 39, "Right Arrow");
        Add("VKEY_DOWN", 40, "Down Arrow");
        Add("VKEY_SELECT", 41, "Select");
        Add("VKEY_PRINT", 42, "Print");
        Add("VKEY_EXECUTE", 43, "Execute");
        Add("VKEY_SNAPSHOT", 44, "Snapshot");
        Add("VKEY_INSERT", 45, "Insert");
        Add("VKEY_DELETE", 46, "Del");
        Add("VKEY_HELP", 47, "Help");
        for (char c = '0'; c <= '9'; ++c) {
            const std::string name = std::string("VKEY_") + c;
            const char shown[2] = {c, 0};
            Add(name.c_str(), c, shown);
        }
        for (char c = 'A'; c <= 'Z'; ++c) {
            const std::string name = std::string("VKEY_") + c;
            const char shown[2] = {c, 0};
            Add(name.c_str(), c, shown);
        }
        Add("VKEY_LWIN", 91, "Left Win");
        Add("VKEY_RWIN", 92, "Right Win");
        Add("VKEY_APPS", 93, "Apps");
        Add("VKEY_SLEEP", 95, "Sleep");
        for (int i = 0; i <= 9; ++i) {
            const std::string name = "VKEY_NUMPAD" + std::to_string(i);
            const std::string shown = "Numpad " + std::to_string(i);
            Add(name.c_str(), 96 + i, shown.c_str());
        }
        Add("VKEY_MULTIPLY", 106, "*");
        Add("VKEY_ADD", 107, "+");
        Add("VKEY_SEPARATOR", 108, "Separator");
        Add("VKEY_SUBTRACT", 109, "-");
        Add("VKEY_DECIMAL", 110, ".");
        Add("VKEY_DIVIDE", 111, "/");
        for (int i = 1; i <= 24; ++i) {
            const std::string name = "VKEY_F" + std::to_string(i);
            const std::string shown = "F" + std::to_string(i);
            Add(name.c_str(), 111 + i, shown.c_str());
        }
        Add("VKEY_NUMLOCK", 144, "Numlock");
        Add("VKEY_SCROLL", 145, "Scroll");
        Add("VKEY_OEM_NEC_EQUAL", 146, "NEC Equal");
        Add("VKEY_OEM_FJ_JISHO", 146, "Jisho");
        Add("VKEY_OEM_FJ_MASSHOU", 147, "Masshou");
        Add("VKEY_OEM_FJ_TOUROKU", 148, "Touroku");
        Add("VKEY_OEM_FJ_LOYA", 149, "Loya");
        Add("VKEY_OEM_FJ_ROYA", 150, "Roya");
        Add("VKEY_LSHIFT", 160, "Left Shift");
        Add("VKEY_RSHIFT", 161, "Right Shift");
        Add("VKEY_LCONTROL", 162, "Left Control");
        Add("VKEY_RCONTROL", 163, "Right Control");
        Add("VKEY_LMENU", 164, "Left Menu");
        Add("VKEY_RMENU", 165, "Right Menu");
        Add("VKEY_BROWSER_BACK", 166, "Browser Back");
        Add("VKEY_BROWSER_FORWARD", 167, "Browser Forward");
        Add("VKEY_BROWSER_REFRESH", 168, "Browser Refresh");
        Add("VKEY_BROWSER_STOP", 169, "Browser Stop");
        Add("VKEY_BROWSER_SEARCH", 170, "Browser Search");
        Add("VKEY_BROWSER_FAVORITES", 171, "Browser Favorites");
        Add("VKEY_BROWSER_HOME", 172, "Browser Home");
        Add("VKEY_VOLUME_MUTE", 173, "Volume Mute");
        Add("VKEY_VOLUME_DOWN", 174, "Volume Down");
        Add("VKEY_VOLUME_UP", 175, "Volume Up");
        Add("VKEY_MEDIA_NEXT_TRACK", 176, "Media Next Track");
        Add("VKEY_MEDIA_PREV_TRACK", 177, "Media Prev Track");
        Add("VKEY_MEDIA_STOP", 178, "Media Stop");
        Add("VKEY_MEDIA_PLAY_PAUSE", 179, "Media Play Pause");
        Add("VKEY_LAUNCH_MAIL", 180, "Launch Mail");
        Add("VKEY_LAUNCH_MEDIA_SELECT", 181, "Launch Media Select");
        Add("VKEY_LAUNCH_APP1", 182, "Launch App 1");
        Add("VKEY_LAUNCH_APP2", 183, "Launch App 2");
    }
};

const KeyTables& Tables()
{
    static const KeyTables tables; // thread-safe first use
    return tables;
}

uint32_t ModifierBits(uint32_t flags)
{
    uint32_t bits = 0;
    if (flags & kModCtrl)
        bits |= kKeyCtrlBit;
    if (flags & kModShift)
        bits |= kKeyShiftBit;
    if (flags & kModAlt)
        bits |= kKeyAltBit;
    if (flags & kModCmd)
        bits |= kKeyCmdBit;
    if (flags & kModFifth)
        bits |= kKeyFifthBit;
    return bits;
}

uint32_t SideBits(uint32_t flags)
{
    uint32_t sides = 0;
    auto both = [flags](uint32_t either, uint32_t side) { return (flags & either) && (flags & side); };
    if (both(kModShift, kModShiftLeft))
        sides |= 1u << 0;
    if (both(kModShift, kModShiftRight))
        sides |= 1u << 1;
    if (both(kModCtrl, kModCtrlLeft))
        sides |= 1u << 2;
    if (both(kModCtrl, kModCtrlRight))
        sides |= 1u << 3;
    if (both(kModAlt, kModAltLeft))
        sides |= 1u << 4;
    if (both(kModAlt, kModAltRight))
        sides |= 1u << 5;
    if (both(kModCmd, kModCmdLeft))
        sides |= 1u << 6;
    if (both(kModCmd, kModCmdRight))
        sides |= 1u << 7;
    return sides;
}

std::string ModifierPrefix(uint32_t code)
{
    std::string prefix;
    if (code & kKeyCtrlBit)
        prefix += "Ctrl+";
    if (code & kKeyAltBit)
        prefix += "Alt+";
    if (code & kKeyShiftBit)
        prefix += "Shift+";
    if (code & kKeyCmdBit)
        prefix += "Cmd+";
    return prefix;
}

} // namespace

KeyCode::KeyCode(CharacterTag, uint32_t character, uint32_t modifierFlags)
    : code(character | ModifierBits(modifierFlags)), sides(SideBits(modifierFlags))
{
}

KeyCode::KeyCode(VirtualTag, VirtualKey key, uint32_t modifierFlags)
    : code(((static_cast<uint32_t>(key) & 0xFFu) << 16) | kKeyVirtualBit | ModifierBits(modifierFlags)),
      sides(SideBits(modifierFlags))
{
}

bool operator==(const KeyCode& a, const KeyCode& b)
{
    if (a.IsCharacterKey() && b.IsCharacterKey())
        return ((a.code ^ b.code) & ~(kKeyCtrlBit | kKeyShiftBit)) == 0;
    return a.code == b.code;
}

VirtualKey NameToVirtualKey(const String& name)
{
    const auto& map = Tables().byName;
    const auto it = map.find(name);
    return it == map.end() ? 0 : it->second;
}

String VirtualKeyToName(VirtualKey key)
{
    for (const auto& entry : Tables().byName)
        if (entry.second == key)
            return entry.first;
    return String();
}

String VirtualKeyToDisplayName(VirtualKey key)
{
    const auto& map = Tables().display;
    const auto it = map.find(key);
    return it == map.end() ? String() : it->second;
}

String KeyCodeToText(const KeyCode& key)
{
    String text(ModifierPrefix(key.code).c_str());
    if (key.IsVirtualKey())
        text.Append(VirtualKeyToName(key.GetVirtualKey()));
    else if (key.IsCharacterKey())
        text.Append(String::Format("[%u]", key.code & kKeyCharacterMask));
    return text;
}

String KeyCodeToDisplayText(const KeyCode& key)
{
    String text(ModifierPrefix(key.code).c_str());
    if (key.IsVirtualKey()) {
        text.Append(VirtualKeyToDisplayName(key.GetVirtualKey()));
    } else if (key.IsCharacterKey()) {
        const uint32_t c = key.code & kKeyCharacterMask;
        if (c >= 1 && c <= 26) {
            text.Append(String("Ctrl+"));
            text.Append(static_cast<char>(c + 64));
        } else if (c >= 33 && c <= 126) {
            text.Append(static_cast<char>(c));
        }
    }
    return text;
}

KeyCode TextToKeyCode(const String& text)
{
    KeyCode result = KeyCode::Virtual(0, 0);
    const std::string original = text.Narrow();
    std::string upper = original;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool ctrl = upper.find("CTRL") != std::string::npos;
    const bool alt = upper.find("ALT") != std::string::npos;
    const bool shift = upper.find("SHIFT") != std::string::npos;
    const bool command = upper.find("COMMAND") != std::string::npos;
    const std::size_t vkey = upper.find("VKEY_");
    if (vkey != std::string::npos) {
        uint32_t flags = 0;
        flags |= ctrl ? kModCtrl : 0;
        flags |= alt ? kModAlt : 0;
        flags |= shift ? kModShift : 0;
        flags |= command ? kModCmd : 0;
        return KeyCode::Virtual(NameToVirtualKey(String(upper.substr(vkey).c_str())), flags);
    }
    if (ctrl || shift)
        NX_JASSERTFALSE; // a character key text cannot carry Ctrl or Shift
    const uint32_t altFlag = alt ? kModAlt : 0;
    const std::size_t open = upper.find('[');
    if (open != std::string::npos) {
        const std::size_t close = upper.find(']');
        // A "]" only before the "[" is no number at all.
        if (close == std::string::npos || close < open)
            return result;
        const int number = std::atoi(upper.c_str() + open + 1);
        return KeyCode::Character(static_cast<uint32_t>(number) & 0xFFFFu, altFlag);
    }
    // An empty text names no key.
    if (original.empty())
        return result;
    return KeyCode::Character(static_cast<unsigned char>(original.back()), altFlag);
}

} // namespace NX
