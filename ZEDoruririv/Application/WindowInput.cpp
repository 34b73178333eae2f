#include "Application/WindowInput.h"

namespace NX {

namespace {
constexpr int kJuceShift = 0x01, kJuceControl = 0x02, kJuceAlt = 0x04;
constexpr int kJuceLeft = 0x10, kJuceRight = 0x20, kJuceMiddle = 0x40;
} // namespace

int MouseButtonOf(int juceModifiers)
{
    if (juceModifiers & kJuceLeft)
        return kMouseLeft;
    if (juceModifiers & kJuceRight)
        return kMouseRight;
    if (juceModifiers & kJuceMiddle)
        return kMouseMiddle;
    return 0;
}

int MouseButtonsHeldOf(int juceModifiers)
{
    int buttons = 0;
    if (juceModifiers & kJuceLeft)
        buttons |= kMouseLeft;
    if (juceModifiers & kJuceMiddle)
        buttons |= kMouseMiddle;
    if (juceModifiers & kJuceRight)
        buttons |= kMouseRight;
    return buttons;
}

int MouseKeyFlagsOf(int juceModifiers)
{
    int flags = 0;
    if (juceModifiers & kJuceControl)
        flags |= 0x01;
    if (juceModifiers & kJuceShift)
        flags |= 0x08;
    if (juceModifiers & kJuceAlt)
        flags |= 0x40;
    return flags;
}

uint32_t KeyModifierMaskOf(int juceModifiers)
{
    uint32_t mask = 0;
    if (juceModifiers & kJuceShift)
        mask |= 0x08;
    if (juceModifiers & kJuceControl)
        mask |= 0x201;
    if (juceModifiers & kJuceAlt)
        mask |= 0x40;
    return mask;
}

uint32_t FoldKeyModifiers(uint32_t mask, uint32_t value)
{
    if (mask & 0x08)
        value |= 0x02000000;
    if (mask & 0x01)
        value |= 0x01000000;
    if (mask & 0x40)
        value |= 0x04000000;
    if (mask & 0x200)
        value |= 0x08000000;
    if (mask & 0x1000)
        value |= 0x10000000;
    return value;
}

uint8_t KeyModifierSummary(uint32_t mask)
{
    static constexpr struct {
        uint32_t both;
        uint8_t bit;
    } kPairs[] = {{0x18, 0x01}, {0x28, 0x02}, {0x03, 0x04}, {0x05, 0x08},
                  {0xC0, 0x10}, {0x140, 0x20}, {0x600, 0x40}, {0xA00, 0x80}};
    uint8_t summary = 0;
    for (const auto& pair : kPairs)
        if ((mask & pair.both) == pair.both)
            summary |= pair.bit;
    return summary;
}

std::pair<KeyRecord, KeyRecord> KeyPressRecords(int keyCode, uint32_t textCharacter, int juceModifiers)
{
    const uint32_t mask = KeyModifierMaskOf(juceModifiers);
    KeyRecord key;
    key.value = FoldKeyModifiers(mask, ((static_cast<uint32_t>(keyCode) & 0xFFu) << 16) | 0x20000000u);
    key.modifiers = KeyModifierSummary(mask);
    KeyRecord character;
    character.value = FoldKeyModifiers(mask, textCharacter & 0xFFFFu);
    character.modifiers = key.modifiers;
    return {key, character};
}

bool IsModifierKeyCodeDown(int keyCode, int juceModifiers, bool& known)
{
    static constexpr struct {
        int keyCode, juceBit;
    } kCodes[] = {{1, 0x10}, {2, 0x20}, {4, 0x40}, {0x10, 0x01}, {0x11, 0x02}, {0x12, 0x04}};
    for (const auto& code : kCodes) {
        if (code.keyCode == keyCode) {
            known = true;
            return (juceModifiers & code.juceBit) != 0;
        }
    }
    known = false;
    return false;
}

} // namespace NX
