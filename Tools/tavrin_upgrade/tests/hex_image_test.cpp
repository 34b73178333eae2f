// The Intel HEX parser: validation, addressing, ranges and sums.
#include "tavrin_upgrade/hex_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One record with a correct checksum.
std::string rec(int type, unsigned address, const std::vector<int> &data)
{
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF) + unsigned(type);
    char field[16];
    std::string s = ":";
    std::snprintf(field, sizeof(field), "%02X%04X%02X", unsigned(data.size()), address & 0xFFFF, type);
    s += field;
    for (int b : data) {
        std::snprintf(field, sizeof(field), "%02X", b & 0xFF);
        s += field;
        sum += unsigned(b);
    }
    std::snprintf(field, sizeof(field), "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return s + field;
}

std::vector<int> bytes(int n, int first)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back((first + i) & 0xFF);
    return v;
}

const std::string kEof = rec(1, 0, {});

struct Parsed
{
    hex_error error;
    int line;
    hex_summary summary;
    std::vector<uint8_t> image;
};

Parsed parse(const std::string &text)
{
    Parsed p;
    p.image.resize(kHexImageBytes);
    p.error = parse_hex(text.data(), text.size(), p.image.data(), &p.summary, &p.line);
    return p;
}

struct ErrorCase
{
    const char *name;
    std::string text;
    hex_error error;
    int line;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

class HexErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(HexErrors, RefusesBadText)
{
    const Parsed p = parse(GetParam().text);
    EXPECT_EQ(p.error, GetParam().error) << hex_error_text(p.error);
    EXPECT_EQ(p.line, GetParam().line);
}

std::string withChar(std::string s, size_t at, char c)
{
    s[at] = c;
    return s;
}

const std::string kData = rec(0, 0x0010, bytes(4, 1));   // ":04001000010203 04 xx"

INSTANTIATE_TEST_SUITE_P(
    Table, HexErrors,
    ::testing::Values(
        ErrorCase{"empty", "", HEX_ERR_NO_EOF, 0},
        ErrorCase{"no_eof", kData + "\n", HEX_ERR_NO_EOF, 1},
        ErrorCase{"bad_mark", kData + "\n;" + kEof.substr(1) + "\n", HEX_ERR_MARK, 2},
        ErrorCase{"bad_checksum", withChar(kData, kData.size() - 1, kData.back() == '0' ? '1' : '0') + "\n" + kEof,
                  HEX_ERR_CHECKSUM, 1},
        ErrorCase{"bad_digit_in_data", withChar(kData, 10, 'G') + "\n" + kEof, HEX_ERR_DIGIT, 1},
        ErrorCase{"bad_digit_in_count", withChar(kData, 1, 'x') + "\n" + kEof, HEX_ERR_DIGIT, 1},
        ErrorCase{"unknown_type", rec(6, 0, {}) + "\n" + kEof, HEX_ERR_TYPE, 1},
        ErrorCase{"cut_short", kData.substr(0, 15), HEX_ERR_SHORT, 1},
        ErrorCase{"cut_in_header", ":0400", HEX_ERR_SHORT, 1},
        ErrorCase{"no_line_end", kData + " " + kEof, HEX_ERR_LINE_END, 1},
        ErrorCase{"lone_cr", kData + "\r" + kEof, HEX_ERR_LINE_END, 1},
        ErrorCase{"linear_address_length", rec(4, 0, {0, 1, 2}) + "\n" + kEof, HEX_ERR_LENGTH, 1},
        ErrorCase{"eof_with_data", rec(1, 0, {0}) + "\n", HEX_ERR_LENGTH, 1},
        ErrorCase{"after_eof", kEof + "\n" + kData + "\n", HEX_ERR_AFTER_EOF, 2},
        ErrorCase{"beyond_image", rec(4, 0, {0x00, 0x03}) + "\n" + rec(0, 0xFFF8, bytes(16, 0)) + "\n" + kEof,
                  HEX_ERR_BOUNDS, 2},
        ErrorCase{"linear_address_wraps", rec(4, 0, {0xFF, 0xFF}) + "\n" + rec(0, 0xFFF8, bytes(16, 0)) + "\n" + kEof,
                  HEX_ERR_BOUNDS, 2},
        ErrorCase{"segment_beyond_image", rec(2, 0, {0x40, 0x00}) + "\n" + rec(0, 0, bytes(1, 0)) + "\n" + kEof,
                  HEX_ERR_BOUNDS, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HexImage, CrLfAndLfGiveTheSameImage)
{
    const std::string records[] = {rec(0, 0x0000, bytes(16, 0)), rec(0, 0x0010, bytes(16, 0x40)), kEof};
    std::string lf, crlf;
    for (const auto &r : records) {
        lf += r + "\n";
        crlf += r + "\r\n";
    }
    const Parsed a = parse(lf);
    const Parsed b = parse(crlf);
    ASSERT_EQ(a.error, HEX_OK);
    ASSERT_EQ(b.error, HEX_OK);
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.summary.check, b.summary.check);
    // The last line end may be missing.
    EXPECT_EQ(parse(lf.substr(0, lf.size() - 1)).error, HEX_OK);
}

TEST(HexImage, GapsStayErased)
{
    const Parsed p = parse(rec(0, 0x0000, bytes(4, 1)) + "\n" + rec(0, 0x0008, bytes(4, 9)) + "\n" + kEof);
    ASSERT_EQ(p.error, HEX_OK);
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 9, 10, 11, 12, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(p.image.begin(), p.image.begin() + 13), expected);
    EXPECT_EQ(p.summary.ap_end, 11u);
    EXPECT_EQ(p.summary.data_bytes, 8u);
}

struct RangeCase
{
    const char *name;
    std::string text;
    uint32_t start, end, apStart, apEnd, dfEnd;
    uint32_t check, apCheck, dfCheck;
};

void PrintTo(const RangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class HexRanges : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(HexRanges, RangesAndSums)
{
    const RangeCase &c = GetParam();
    const Parsed p = parse(c.text);
    ASSERT_EQ(p.error, HEX_OK) << hex_error_text(p.error);
    EXPECT_EQ(p.summary.start_addr, c.start);
    EXPECT_EQ(p.summary.end_addr, c.end);
    EXPECT_EQ(p.summary.ap_start, c.apStart);
    EXPECT_EQ(p.summary.ap_end, c.apEnd);
    EXPECT_EQ(p.summary.df_end, c.dfEnd);
    EXPECT_EQ(p.summary.check, c.check);
    EXPECT_EQ(p.summary.ap_check, c.apCheck);
    EXPECT_EQ(p.summary.df_check, c.dfCheck);
}

std::string wholeRange(unsigned from, unsigned to)
{
    std::string s;
    for (unsigned a = from; a < to; a += 16)
        s += rec(0, a, std::vector<int>(16, 1)) + "\n";
    return s + kEof + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HexRanges,
    ::testing::Values(
        RangeCase{"application_0_to_7EFF", wholeRange(0, 0x7F00), 0, 0x7F00, 0, 0x7EFF, 0, 0x7F00, 0x7F00, 0},
        // A type-04 record of 0001 moves 0x0100 to 0x10100: data flash only.
        RangeCase{"linear_address_to_data_flash",
                  rec(4, 0, {0x00, 0x01}) + "\n" + rec(0, 0x0100, {5, 6}) + "\n" + kEof, 0xFFFF, 0x10102, 0xFFFF,
                  0, 0x10102, 11, 0, 11},
        // A record across the boundary caps the application end at 0xFFFE.
        RangeCase{"across_data_flash_start", rec(0, 0xFFF8, std::vector<int>(16, 1)) + "\n" + kEof, 0xFFF8,
                  0x10008, 0xFFF8, 0xFFFE, 0, 16, 7, 9},
        RangeCase{"last_record_of_image",
                  rec(4, 0, {0x00, 0x03}) + "\n" + rec(0, 0xFFF0, std::vector<int>(16, 2)) + "\n" + kEof, 0xFFFF,
                  0x40000, 0xFFFF, 0, 0x40000, 32, 0, 32},
        // Segment 0x0800 · 16 puts offset 0x0010 at 0x8010.
        RangeCase{"segment_address", rec(2, 0, {0x08, 0x00}) + "\n" + rec(0, 0x0010, {3}) + "\n" + kEof, 0x8010,
                  0x8011, 0x8010, 0x8010, 0, 3, 3, 0},
        // Start-address records carry no data.
        RangeCase{"start_address_records",
                  rec(5, 0, {0, 0, 1, 0}) + "\n" + rec(3, 0, {0, 0, 0, 0}) + "\n" + rec(0, 4, {9}) + "\n" + kEof, 4,
                  5, 4, 4, 0, 9, 9, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HexImage, LinearAddressPlacesData)
{
    const Parsed p = parse(rec(4, 0, {0x00, 0x01}) + "\n" + rec(0, 0x0100, {5, 6}) + "\n" + kEof);
    ASSERT_EQ(p.error, HEX_OK);
    EXPECT_EQ(p.image[0x10100], 5);
    EXPECT_EQ(p.image[0x10101], 6);
    EXPECT_EQ(p.image[0x0100], 0xFF);
}

} // namespace
