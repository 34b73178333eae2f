#pragma once
// Key presses as the framework sees them: a character (UTF-16 unit) or a
// virtual key numbered like the desktop system's virtual-key codes, plus
// modifier bits; and the key texts of the string tables, logs and menus.
// Called on the message thread; the name tables are built once, thread-safely.

#include "Utilities/Storage/StringT.h"

#include <cstdint>

namespace NX {

using VirtualKey = int32_t;

// Modifier flags given to the constructors: either side, left, right.
inline constexpr uint32_t kModCtrl = 0x1, kModCtrlLeft = 0x2, kModCtrlRight = 0x4;
inline constexpr uint32_t kModShift = 0x8, kModShiftLeft = 0x10, kModShiftRight = 0x20;
inline constexpr uint32_t kModAlt = 0x40, kModAltLeft = 0x80, kModAltRight = 0x100;
inline constexpr uint32_t kModCmd = 0x200, kModCmdLeft = 0x400, kModCmdRight = 0x800;
inline constexpr uint32_t kModFifth = 0x1000;

// Bits of the code field.
inline constexpr uint32_t kKeyCharacterMask = 0x0000FFFFu;
inline constexpr uint32_t kKeyVirtualMask = 0x00FF0000u;
inline constexpr uint32_t kKeyCtrlBit = 1u << 24;
inline constexpr uint32_t kKeyShiftBit = 1u << 25;
inline constexpr uint32_t kKeyAltBit = 1u << 26;
inline constexpr uint32_t kKeyCmdBit = 1u << 27;
inline constexpr uint32_t kKeyFifthBit = 1u << 28;
inline constexpr uint32_t kKeyVirtualBit = 1u << 29;
inline constexpr uint32_t kKeyInvalidBit = 1u << 31;

struct KeyCode {
    struct CharacterTag {};
    struct VirtualTag {};

    KeyCode() = default;
    KeyCode(CharacterTag, uint32_t character, uint32_t modifierFlags);
    KeyCode(VirtualTag, VirtualKey key, uint32_t modifierFlags);
    static KeyCode Character(uint32_t character, uint32_t modifierFlags = 0) { return KeyCode(CharacterTag{}, character, modifierFlags); }
    static KeyCode Virtual(VirtualKey key, uint32_t modifierFlags = 0) { return KeyCode(VirtualTag{}, key, modifierFlags); }

    bool IsCharacterKey() const { return !(code & kKeyInvalidBit) && (code & kKeyVirtualMask) == 0; }
    bool IsVirtualKey() const { return !(code & kKeyInvalidBit) && (code & kKeyVirtualMask) != 0; }
    uint32_t GetCharacter() const { return IsCharacterKey() ? (code & kKeyCharacterMask) : 0; }
    VirtualKey GetVirtualKey() const { return static_cast<VirtualKey>((code & kKeyVirtualMask) >> 16); }

    friend bool operator==(const KeyCode& a, const KeyCode& b);
    friend bool operator!=(const KeyCode& a, const KeyCode& b) { return !(a == b); }

    uint32_t code = kKeyInvalidBit;
    uint32_t sides = 0;
    uint8_t flag = 0;
};

VirtualKey NameToVirtualKey(const String& name);
String VirtualKeyToName(VirtualKey key);
String VirtualKeyToDisplayName(VirtualKey key);
String KeyCodeToText(const KeyCode& key);
String KeyCodeToDisplayText(const KeyCode& key);
KeyCode TextToKeyCode(const String& text);

} // namespace NX
