#include "Utilities/Storage/Variant.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using NX::Variant;
using NX::VariantEx;

Variant Make(std::function<void(Variant&)> set)
{
    Variant v;
    set(v);
    return v;
}

TEST(NXVariant, ConversionsFollowTheTable)
{
    struct Case {
        const char* name;
        Variant value;
        int64_t asInt8, asInt16, asInt32, asInt64;
        uint64_t asUInt8, asUInt16, asUInt32, asUInt64;
        bool asBool;
    };
    const Case cases[] = {
        {"empty", Variant(), 0, 0, 0, 0, 0, 0, 0, 0, false},
        {"int8 -1", Make([](Variant& v) { v.SetInt8(-1); }), -1, -1, -1, -1, 255, 255, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, true},
        {"uint8 200", Make([](Variant& v) { v.SetUInt8(200); }), -56, 200, 200, 200, 200, 200, 200, 200, true},
        {"int16 -2", Make([](Variant& v) { v.SetInt16(-2); }), -2, -2, -2, -2, 254, 0xFFFE, 0xFFFFFFFEu, 0xFFFFFFFFFFFFFFFEull, true},
        {"uint32 big", Make([](Variant& v) { v.SetUInt32(0x80000001u); }), 1, 1, static_cast<int32_t>(0x80000001u), 0x80000001ll, 1, 1, 0x80000001u, 0x80000001u, true},
        {"double -2.5", Make([](Variant& v) { v.SetDouble(-2.5); }), -3, -3, -3, -3, 253, 0, 0, 0, true},
        {"double 2.5", Make([](Variant& v) { v.SetDouble(2.5); }), 3, 3, 3, 3, 3, 3, 3, 3, true},
        {"double -1.0", Make([](Variant& v) { v.SetDouble(-1.0); }), -1, -1, -1, -1, 255, 0, 0, 0, true},
        {"float 1e10", Make([](Variant& v) { v.SetFloat(1e10f); }), -1, -1, 2147483647, 10000000000ll, 255, 0xFFFF, 0xFFFFFFFFu, 10000000000ull, true},
        {"int64", Make([](Variant& v) { v.SetInt64(0x100000005ll); }), 5, 5, 5, 0x100000005ll, 5, 5, 5, 0x100000005ull, true},
        {"string 12345", Make([](Variant& v) { v.SetString("12345"); }), 5, 5, 5, 5, 5, 5, 5, 5, true},
        {"empty string", Make([](Variant& v) { v.SetString(""); }), 0, 0, 0, 0, 0, 0, 0, 0, false},
        {"data", Make([](Variant& v) { const int32_t x = -7; v.SetData(&x, 4); }), -7, -7, -7, 0, 249, 0xFFF9, 0xFFFFFFF9u, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.GetAsInt8(), c.asInt8);
        EXPECT_EQ(c.value.GetAsInt16(), c.asInt16);
        EXPECT_EQ(c.value.GetAsInt32(), c.asInt32);
        EXPECT_EQ(c.value.GetAsInt64(), c.asInt64);
        EXPECT_EQ(c.value.GetAsUInt8(), c.asUInt8);
        EXPECT_EQ(c.value.GetAsUInt16(), c.asUInt16);
        EXPECT_EQ(c.value.GetAsUInt32(), c.asUInt32);
        EXPECT_EQ(c.value.GetAsUInt64(), c.asUInt64);
        EXPECT_EQ(c.value.GetAsBool(), c.asBool);
    }
}

TEST(NXVariant, TextValuesParseOnlyInVariantEx)
{
    VariantEx text;
    text.SetString("12345");
    EXPECT_EQ(text.GetAsInt32(), 12345);
    EXPECT_EQ(static_cast<const Variant&>(text).Variant::GetAsInt32(), 5);
    struct BoolCase {
        const char* text;
        bool expected;
    };
    for (const BoolCase& c : {BoolCase{"TRUE", true}, BoolCase{"true", true}, BoolCase{"1", false}}) {
        VariantEx v;
        v.SetString(c.text);
        EXPECT_EQ(v.GetAsBool(), c.expected) << c.text;
    }
    VariantEx wide;
    wide.SetUInt64(255);
    EXPECT_EQ(wide.ToString(), NX::String("FF"));
    EXPECT_EQ(VariantEx().ToString(), NX::String("<empty>"));
}

TEST(NXVariant, ListsPackUnpackAndDump)
{
    VariantEx five;
    five.SetInt32(5);
    VariantEx a;
    a.SetString("a");
    NX::Array<VariantEx> inner;
    inner.Add(a);
    VariantEx innerList;
    innerList.SetList(inner);
    NX::Array<VariantEx> outer;
    outer.Add(five);
    outer.Add(innerList);
    VariantEx list;
    list.SetList(outer);
    EXPECT_EQ(list.GetListCount(), 2u);
    EXPECT_EQ(list.ToString(), NX::String("array(2):\n  [0] 5\n  [1] array(1):\n    [0] a"));

    VariantEx copy = list; // shares the block
    EXPECT_TRUE(copy == list);
    Variant element;
    EXPECT_EQ(list.GetListElement(2, element), -1);

    VariantEx empty;
    empty.SetList(NX::Array<VariantEx>());
    EXPECT_EQ(empty.GetType(), NX::kVariantList);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.ToString(), NX::String("<empty array>"));

    // A device-control element of code 3 is a signed 64-bit value.
    unsigned char raw[20] = {};
    const uint32_t header[3] = {20, 0, 3};
    const int64_t value = -9;
    std::memcpy(raw, header, 12);
    std::memcpy(raw + 12, &value, 8);
    VariantEx decoded;
    EXPECT_EQ(decoded.ReadElement(raw, sizeof raw), NX::NX_OK);
    EXPECT_EQ(decoded.GetType(), NX::kVariantInt64);
    EXPECT_EQ(decoded.GetAsInt64(), -9);

    NX::RCPtr<NX::LIBuffer> buffer;
    EXPECT_EQ(five.WriteToBuffer(buffer, 0), 16);
    VariantEx back;
    EXPECT_EQ(back.ReadElement(buffer->GetData(), buffer->GetLength()), NX::NX_OK);
    EXPECT_EQ(back.GetAsInt32(), 5);
}

TEST(NXVariant, ForeignListsWithBrokenSizesAreWalkedSafely)
{
    unsigned char raw[24] = {};
    const uint32_t header[3] = {4, 1, 6}; // element size below its own header
    std::memcpy(raw, header, 12);
    Variant list;
    list.SetFromBytes(NX::kVariantList, raw, sizeof raw);
    EXPECT_EQ(list.GetListCount(), 0u);
}

TEST(NXVariant, EqualityAndOrdering)
{
    Variant i32;
    i32.SetInt32(5);
    Variant i64;
    i64.SetInt64(5);
    EXPECT_FALSE(i32 == i64);
    EXPECT_FALSE(i32 < i64);
    EXPECT_FALSE(i64 < i32);
    EXPECT_TRUE(Variant() < i32);
    EXPECT_FALSE(i32 < Variant());
    Variant bytes;
    EXPECT_EQ(bytes.SetFromBytes(NX::kVariantInt32, "ab", 2), NX::kVariantEmpty);
    EXPECT_EQ(bytes.SetFromBytes(NX::kVariantConstPointer, "abcd", 4), NX::kVariantData);
}

} // namespace
