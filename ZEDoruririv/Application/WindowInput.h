#pragma once
// What an OS window hands its root window for JUCE's mouse and key callbacks:
// the framework's button and key flags and key events. JUCE's modifier bits
// are those of juce::ModifierKeys (shift 0x01, control 0x02, alt 0x04, left
// button 0x10, right 0x20, middle 0x40).

#include "ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <utility>

namespace NX {

// Mouse buttons as the framework counts them.
enum : int { kMouseLeft = 1, kMouseMiddle = 2, kMouseRight = 4 };
// Kinds of ProcessMouseButton.
enum : int { kMouseButtonDown = 0, kMouseButtonUp = 1, kMouseButtonDoubleClick = 2 };

// One button per event: left before right before middle.
int MouseButtonOf(int juceModifiers);
// Every button held (for the mouse-state query).
int MouseButtonsHeldOf(int juceModifiers);
// Control 0x01, shift 0x08, alt 0x40; other bits dropped.
int MouseKeyFlagsOf(int juceModifiers);
// Whether a key code of the key-state query is held: 1 left, 2 right and
// 4 middle button, 0x10 shift, 0x11 control, 0x12 alt. Other codes are not
// known from the modifier bits (known false).
bool IsModifierKeyCodeDown(int keyCode, int juceModifiers, bool& known);
// The key modifier mask of a key event: shift 0x08, control 0x201, alt 0x40.
uint32_t KeyModifierMaskOf(int juceModifiers);
// ORs the key-value bits of the mask into value.
uint32_t FoldKeyModifiers(uint32_t mask, uint32_t value);
// The 8-bit left/right modifier summary of a mask.
uint8_t KeyModifierSummary(uint32_t mask);

// One key event as a root window receives it from its OS window (the control
// core turns it into its own key parameter, which carries a key code).
struct KeyRecord {
    uint32_t value = 0;
    uint8_t modifiers = 0;
    uint8_t reserved = 0;
};

class LWindowKeyParam : public virtual LRefCountedObject {
public:
    LWindowKeyParam(const KeyRecord& record, int count) : mRecord(record), mCount(count) {}
    const KeyRecord& GetRecord() const { return mRecord; }
    uint32_t GetValue() const { return mRecord.value; }
    int GetCount() const { return mCount; }

private:
    KeyRecord mRecord;
    int mCount;
};

// The two events of one key press: the key (code in bits 16..23, flagged
// 0x20000000) and its text character, both with the modifiers folded in.
std::pair<KeyRecord, KeyRecord> KeyPressRecords(int keyCode, uint32_t textCharacter, int juceModifiers);

} // namespace NX
