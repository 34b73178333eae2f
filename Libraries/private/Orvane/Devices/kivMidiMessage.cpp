#include "Devices/kivMidiMessage.h"

#include <cctype>
#include <optional>
#include <string_view>

using namespace kivMidi;

namespace
{
// A wildcard is kept as a byte no MIDI data byte can have.
constexpr uint8_t kWildcard = 0xFF;

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The blank-separated tokens of a text, in order.
template <class F>
void forEachToken(std::string_view text, F&& f)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start && !f(text.substr(start, i - start)))
            return;
    }
}

// A hex number with an optional "0x", cut to its low eight bits. Numbers that
// would not fit 32 bits are refused like any other unreadable token.
std::optional<uint8_t> hexToken(std::string_view token)
{
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
        token.remove_prefix(2);
    if (token.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : token) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<uint8_t>(value & 0xFF);
}
} // namespace

bool kivMidiMessage::matchesPattern(const std::string& pattern) const
{
    if (!isSysEx())
        return false;
    std::vector<uint8_t> wanted;
    bool readable = true;
    forEachToken(pattern, [&](std::string_view token) {
        if (auto byte = hexToken(token)) {
            wanted.push_back(*byte);
            return true;
        }
        if (token == "??") {
            wanted.push_back(kWildcard);
            return true;
        }
        readable = false;
        return false;
    });
    // The pattern is a prefix of the bytes between 0xF0 and the final byte.
    if (!readable || bytes.size() < 2 || wanted.size() > bytes.size() - 2)
        return false;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i] != kWildcard && wanted[i] != bytes[i + 1])
            return false;
    return true;
}

std::string midiBytesToHexText(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 5);
    for (uint8_t b : bytes) {
        text += "0x";
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
        text += ' ';
    }
    return text;
}

std::string midiBytesToHexText(const kivMidiMessage& message) { return midiBytesToHexText(message.bytes); }

std::vector<uint8_t> parseSysExText(const std::string& text)
{
    std::vector<uint8_t> bytes;
    bool readable = true;
    forEachToken(text, [&](std::string_view token) {
        if (auto byte = hexToken(token)) {
            bytes.push_back(*byte);
            return true;
        }
        readable = false;
        return false;
    });
    if (!readable || bytes.empty())
        return {kSysExStart, kSysExEnd};
    if (bytes.size() == 1 && (bytes[0] == kSysExStart || bytes[0] == kSysExEnd))
        return {};
    if (bytes.front() == kSysExStart || bytes.back() == kSysExEnd)
        return bytes;
    bytes.insert(bytes.begin(), kSysExStart);
    bytes.push_back(kSysExEnd);
    return bytes;
}
