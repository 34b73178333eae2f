#include "Utilities/Storage/ConvertUTF.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;
using Values = std::vector<uint32_t>;

// Runs one conversion into a target of `room` units and reports the result,
// what was written and how much of the source was consumed.
template <class S, class T, class F>
struct Run {
    Run(F convert, const std::vector<S>& source, size_t room, int32_t flags)
    {
        std::vector<T> buffer(room + 1, T(0x5A)); // one guard unit past the end
        const S* from = source.data();
        T* to = buffer.data();
        result = convert(from, source.data() + source.size(), to, buffer.data() + room, flags);
        consumed = static_cast<size_t>(from - source.data());
        written.assign(buffer.data(), to);
        guardIntact = buffer[room] == T(0x5A);
    }
    int32_t result = -1;
    size_t consumed = 0;
    std::vector<T> written;
    bool guardIntact = false;
};

template <class S, class T, class F>
Run<S, T, F> Convert(F convert, const std::vector<S>& source, size_t room, int32_t flags)
{
    return Run<S, T, F>(convert, source, room, flags);
}

constexpr int32_t kStrict = NX::kUtfStrict;
constexpr int32_t kLenient = NX::kUtfLenient;

TEST(ConvertUTF, Utf32ToUtf16)
{
    const struct {
        const char* name;
        Values source;
        size_t room;
        int32_t flags;
        int32_t result;
        Units written;
        size_t consumed;
    } cases[] = {
        {"empty", {}, 4, kStrict, 0, {}, 0},
        {"pair", {0x1F600}, 2, kStrict, 0, {0xD83D, 0xDE00}, 1},
        {"pair without room", {0x41, 0x1F600}, 2, kStrict, 2, {0x41}, 1},
        {"above the range, strict", {0x110000, 0x41}, 4, kStrict, 3, {0x41}, 2},
        {"above the range, lenient", {0x110000, 0x41}, 4, kLenient, 0, {0xFFFD, 0x41}, 2},
        {"top bit counts as above the range", {0x80000041}, 4, kLenient, 0, {0xFFFD}, 1},
        {"surrogate, strict", {0x41, 0xD800}, 4, kStrict, 3, {0x41}, 1},
        {"surrogate, lenient", {0xD800}, 4, kLenient, 0, {0xFFFD}, 1},
        {"no room before reading", {0x41}, 0, kStrict, 2, {}, 0},
        {"a later stop replaces the recorded code", {0x110000, 0x41, 0x42}, 1, kStrict, 2, {0x41}, 2},
    };
    for (const auto& c : cases) {
        const auto run = Convert<uint32_t, uint16_t>(&NX::Utf32ToUtf16, c.source, c.room, c.flags);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.written, c.written) << c.name;
        EXPECT_EQ(run.consumed, c.consumed) << c.name;
        EXPECT_TRUE(run.guardIntact) << c.name;
    }
}

TEST(ConvertUTF, Utf32ToUtf8)
{
    const struct {
        const char* name;
        Values source;
        size_t room;
        int32_t flags;
        int32_t result;
        Bytes written;
        size_t consumed;
    } cases[] = {
        {"all lengths", {0x41, 0xE9, 0x20AC, 0x1F600}, 10, kStrict, 0,
         {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 4},
        {"above the range, strict", {0x110000, 0x41}, 8, kStrict, 3, {0xEF, 0xBF, 0xBD, 0x41}, 2},
        {"above the range, lenient", {0x110000, 0x41}, 8, kLenient, 3, {0xEF, 0xBF, 0xBD, 0x41}, 2},
        {"surrogate, strict", {0xDC00}, 8, kStrict, 3, {}, 0},
        {"surrogate, lenient", {0xDC00}, 8, kLenient, 0, {0xED, 0xB0, 0x80}, 1},
        {"no room for the whole character", {0x41, 0x20AC}, 3, kStrict, 2, {0x41}, 1},
    };
    for (const auto& c : cases) {
        const auto run = Convert<uint32_t, uint8_t>(&NX::Utf32ToUtf8, c.source, c.room, c.flags);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.written, c.written) << c.name;
        EXPECT_EQ(run.consumed, c.consumed) << c.name;
        EXPECT_TRUE(run.guardIntact) << c.name;
    }
}

TEST(ConvertUTF, Utf16Sources)
{
    const struct {
        const char* name;
        Units source;
        size_t room;
        int32_t flags;
        int32_t result;
        Bytes utf8;
        Values utf32;
        size_t consumed;
    } cases[] = {
        {"pair", {0xD83D, 0xDE00}, 8, kStrict, 0, {0xF0, 0x9F, 0x98, 0x80}, {0x1F600}, 2},
        {"lone high, lenient", {0xD800, 0x41}, 8, kLenient, 0, {0xED, 0xA0, 0x80, 0x41}, {0xD800, 0x41}, 2},
        {"lone high, strict", {0xD800, 0x41}, 8, kStrict, 3, {}, {}, 0},
        {"lone low, lenient", {0xDC00}, 8, kLenient, 0, {0xED, 0xB0, 0x80}, {0xDC00}, 1},
        {"lone low, strict", {0x41, 0xDC00}, 8, kStrict, 3, {0x41}, {0x41}, 1},
        {"high at the end, strict", {0x41, 0xD800}, 8, kStrict, 1, {0x41}, {0x41}, 1},
        {"high at the end, lenient", {0x41, 0xD800}, 8, kLenient, 1, {0x41}, {0x41}, 1},
    };
    for (const auto& c : cases) {
        const auto to8 = Convert<uint16_t, uint8_t>(&NX::Utf16ToUtf8, c.source, c.room, c.flags);
        EXPECT_EQ(to8.result, c.result) << c.name;
        EXPECT_EQ(to8.written, c.utf8) << c.name;
        EXPECT_EQ(to8.consumed, c.consumed) << c.name;
        const auto to32 = Convert<uint16_t, uint32_t>(&NX::Utf16ToUtf32, c.source, c.room, c.flags);
        EXPECT_EQ(to32.result, c.result) << c.name;
        EXPECT_EQ(to32.written, c.utf32) << c.name;
        EXPECT_EQ(to32.consumed, c.consumed) << c.name;
    }

    // No room: the source stays at the first unit of the pair.
    const auto tight = Convert<uint16_t, uint8_t>(&NX::Utf16ToUtf8, Units{0x41, 0xD83D, 0xDE00}, 4, kStrict);
    EXPECT_EQ(tight.result, 2);
    EXPECT_EQ(tight.consumed, 1u);
    EXPECT_TRUE(tight.guardIntact);
    const auto none = Convert<uint16_t, uint32_t>(&NX::Utf16ToUtf32, Units{0x41}, 0, kStrict);
    EXPECT_EQ(none.result, 2);
    EXPECT_EQ(none.consumed, 0u);
}

TEST(ConvertUTF, Utf8SourcesInBothModes)
{
    const struct {
        const char* name;
        Bytes source;
        int32_t result;
        Units utf16;
        size_t consumed;
    } cases[] = {
        {"empty", {}, 0, {}, 0},
        {"well formed", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 0,
         {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00}, 10},
        {"overlong C0 80", {0x41, 0xC0, 0x80}, 3, {0x41}, 1},
        {"overlong E0 80 80", {0xE0, 0x80, 0x80}, 3, {}, 0},
        {"encoded surrogate", {0xED, 0xA0, 0x80}, 3, {}, 0},
        {"above the range", {0xF4, 0x90, 0x80, 0x80}, 3, {}, 0},
        {"lead F5", {0xF5, 0x80, 0x80, 0x80}, 3, {}, 0},
        {"lone continuation", {0x80}, 3, {}, 0},
        {"tail cut short", {0x41, 0xE2, 0x82}, 1, {0x41}, 1},
        {"short tail is checked for length first", {0xE2, 0x41}, 1, {}, 0},
        {"bad continuation", {0xE2, 0x41, 0x42}, 3, {}, 0},
        {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, 3, {}, 0},
        {"six-byte lead cut short", {0xFC, 0x84, 0x80, 0x80, 0x80}, 1, {}, 0},
    };
    for (const int32_t flags : {kStrict, kLenient}) {
        for (const auto& c : cases) {
            const auto run = Convert<uint8_t, uint16_t>(&NX::Utf8ToUtf16, c.source, 8, flags);
            EXPECT_EQ(run.result, c.result) << c.name;
            EXPECT_EQ(run.written, c.utf16) << c.name;
            EXPECT_EQ(run.consumed, c.consumed) << c.name;
            const auto wide = Convert<uint8_t, uint32_t>(&NX::Utf8ToUtf32, c.source, 8, flags);
            EXPECT_EQ(wide.result, c.result) << c.name;
            EXPECT_EQ(wide.consumed, c.consumed) << c.name;
        }
    }

    const auto oneUnit = Convert<uint8_t, uint16_t>(&NX::Utf8ToUtf16, Bytes{0xF0, 0x9F, 0x98, 0x80}, 1, kStrict);
    EXPECT_EQ(oneUnit.result, 2);
    EXPECT_EQ(oneUnit.consumed, 0u);
    EXPECT_TRUE(oneUnit.written.empty());
    EXPECT_TRUE(oneUnit.guardIntact);
    const auto wide = Convert<uint8_t, uint32_t>(&NX::Utf8ToUtf32, Bytes{0xF0, 0x9F, 0x98, 0x80}, 1, kStrict);
    EXPECT_EQ(wide.result, 0);
    EXPECT_EQ(wide.written, Values{0x1F600});
}

TEST(ConvertUTF, WellFormedness)
{
    const uint8_t euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_FALSE(NX::IsWellFormedUtf8(euro, 0));
    EXPECT_FALSE(NX::IsWellFormedUtf8(euro, 5));
    EXPECT_TRUE(NX::IsWellFormedUtf8(euro, 3));
    EXPECT_TRUE(NX::IsWellFormedUtf8Sequence(euro, euro + 3));
    EXPECT_FALSE(NX::IsWellFormedUtf8Sequence(euro, euro + 2));

    const struct {
        Bytes bytes;
        bool wellFormed;
    } cases[] = {
        {{0x7F}, true},           {{0xC2, 0x80}, true},       {{0xC1, 0xBF}, false},
        {{0xE0, 0xA0, 0x80}, true}, {{0xE0, 0x9F, 0xBF}, false}, {{0xED, 0x9F, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false}, {{0xF0, 0x90, 0x80, 0x80}, true}, {{0xF0, 0x8F, 0xBF, 0xBF}, false},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true}, {{0xF4, 0x90, 0x80, 0x80}, false}, {{0xE1, 0x80, 0xC0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NX::IsWellFormedUtf8Sequence(c.bytes.data(), c.bytes.data() + c.bytes.size()), c.wellFormed)
            << int(c.bytes[0]) << " " << c.bytes.size();
}

} // namespace
