#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/StringT.h"

#include <gtest/gtest.h>

namespace {

using NX::String;

TEST(NXString, CopiesShareTheBufferUntilOneIsWritten)
{
    String a("abc");
    String b = a;
    EXPECT_EQ(a.GetCStr(), b.GetCStr());
    EXPECT_EQ(a.GetBufferObject()->GetRefCount(), 2);

    char* raw = b.GetBuffer(0);
    EXPECT_NE(raw, a.GetCStr());
    raw[0] = 'x';
    raw[1] = 'y';
    raw[2] = 0;
    EXPECT_EQ(b.ReleaseBuffer(), 0);
    EXPECT_EQ(b, String("xy"));
    EXPECT_EQ(b.GetBufferObject()->GetLength(), 3u);
    EXPECT_EQ(a, String("abc"));
    EXPECT_EQ(a.GetBufferObject()->GetRefCount(), 1);

    String c = a;
    c.Append(String("d"));
    EXPECT_EQ(a, String("abc"));
    EXPECT_EQ(c, String("abcd"));
}

TEST(NXString, LockedBuffersAreCopiedNotShared)
{
    String a("hello");
    a.GetBuffer(0);
    String b = a;
    EXPECT_NE(a.GetCStr(), b.GetCStr());
    EXPECT_EQ(b, String("hello"));
    a.Assign("hi", String::kWholeText);
    EXPECT_STREQ(a.GetCStr(), "hi");
    EXPECT_TRUE(a.IsLocked());
    EXPECT_EQ(a.ReleaseBuffer(), 0);
    EXPECT_EQ(a.ReleaseBuffer(), 1);
}

TEST(NXString, EmptyStringsShareOneStaticBuffer)
{
    String a;
    String b("");
    String c;
    c.Assign(nullptr, 5);
    String d("abc");
    d.Assign("abc", 0);
    EXPECT_EQ(a.GetCStr(), b.GetCStr());
    EXPECT_EQ(a.GetCStr(), c.GetCStr());
    EXPECT_EQ(a.GetCStr(), d.GetCStr());
    String zero('\0');
    EXPECT_NE(zero.GetCStr(), a.GetCStr());
    EXPECT_EQ(zero.GetLength(), 0u);
}

TEST(NXString, SubstringsTable)
{
    struct Case {
        int start;
        int count;
        const char* expected;
    };
    const Case cases[] = {{-2, 5, "ef"}, {2, -1, "cdef"}, {6, 1, ""}, {4, 10, "ef"}, {0, 3, "abc"}};
    const String source("abcdef");
    for (const Case& c : cases)
        EXPECT_EQ(String(source, c.start, c.count), String(c.expected)) << c.start << "," << c.count;
}

TEST(NXString, EditingOperations)
{
    String s("ab");
    s.Append(s);
    EXPECT_EQ(s, String("abab"));
    String t("abc");
    EXPECT_EQ(t.Insert(10, String("x")), NX::NX_E_INVALIDARG);
    EXPECT_EQ(t, String("abc"));
    EXPECT_EQ(t.Insert(1, String("XY")), NX::NX_OK);
    EXPECT_EQ(t, String("aXYbc"));
    String dotted("a.b.c");
    dotted.Replace(".", '_');
    EXPECT_EQ(dotted, String("a_b_c"));
    String tokens(",,a,b");
    EXPECT_EQ(tokens.Tokenize(String(",")), String("b"));
    EXPECT_EQ(tokens, String("a"));
    EXPECT_EQ(String::FromUInt(5, 2), String(".05"));
    EXPECT_EQ(String::FromInt(12345, 2), String("123.45"));
    EXPECT_EQ(String::FromFloat(1.5f, 2), String("1.50"));
    EXPECT_EQ(String::Format("%s", std::string(20000, 'q').c_str()).GetLength(), 16383u);
}

TEST(NXString, BinaryDataRoundTrips)
{
    const unsigned char bytes[] = {0x0a, 0xff};
    EXPECT_EQ(String::EncodeBinaryData(0, bytes, 2), String("0AFF"));
    NX::RCPtr<NX::LIBuffer> out;
    EXPECT_EQ(String("0aFf").DecodeBinaryData(0, out, 0), NX::NX_OK);
    ASSERT_EQ(out->GetLength(), 2u);
    EXPECT_EQ(static_cast<unsigned char*>(out->GetData())[1], 0xff);
    testing::internal::CaptureStderr();
    EXPECT_EQ(String("0G").DecodeBinaryData(0, out, 0), NX::NX_E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid String passed"), std::string::npos);
    const char* text = "any carnal pleas";
    const String encoded = String::EncodeBinaryData(1, text, 16);
    EXPECT_EQ(encoded, String("YW55IGNhcm5hbCBwbGVhcw=="));
    NX::RCPtr<NX::LIBuffer> decoded;
    EXPECT_EQ(encoded.DecodeBinaryData(1, decoded, 0), NX::NX_OK);
    EXPECT_EQ(std::string(static_cast<char*>(decoded->GetData()), decoded->GetLength()), text);
}

TEST(NXString, WideAndNarrowConvert)
{
    const String narrow("h\xC3\xA9llo \xF0\x9F\x8E\xB5");
    const NX::WString wide(narrow);
    EXPECT_EQ(wide.GetLength(), 8u);
    EXPECT_EQ(String(wide), narrow);
    EXPECT_EQ(String("abc").Reversed(), String("cba"));
    EXPECT_THROW(NX::WString::Format("%d", 1), std::domain_error);
}

TEST(NXBuffer, LengthFollowsTheGrowthRules)
{
    struct Case {
        uint32_t length;
        uint32_t capacity;
    };
    NX::BufferT<4u, 0u, 8u, char*, &NX::GetSystemAllocator> buffer;
    const Case steps[] = {{5, 8}, {6, 8}, {9, 12}, {4, 4}};
    for (const Case& c : steps) {
        buffer.SetLength(c.length);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity) << c.length;
    }
    NX::BufferT<1u, 128u, 8u, char*, &NX::GetSystemAllocator> text;
    text.SetLength(300);
    text.SetLength(200);
    EXPECT_EQ(text.GetCapacity(), 300u);
    text.SetLength(171);
    EXPECT_EQ(text.GetCapacity(), 171u);
    NX::BufferT<1u, 0u, 16u, float*, &NX::GetSystemAllocator> aligned;
    for (uint32_t n : {3u, 100u, 7u, 5000u}) {
        aligned.SetLength(n);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.Data()) % 16, 0u);
    }
    EXPECT_EQ(buffer.Fill(1, 3, 5), NX::NX_E_INVALIDARG);
}

TEST(NXBuffer, ResizedCopiesKeepWhatFits)
{
    NX::RCPtr<NX::LIBuffer> source;
    NX::LStringBuffer::Create(source, 6, 0, true);
    for (int i = 0; i < 6; ++i)
        static_cast<char*>(source->GetData())[i] = static_cast<char>(i + 1);
    const NX::RCPtr<NX::LIBuffer> a = source->CreateResizedCopy(3, 2);
    EXPECT_EQ(std::string(static_cast<char*>(a->GetData()), 3), std::string("\x03\x04\x05"));
    const NX::RCPtr<NX::LIBuffer> b = source->CreateResizedCopy(10, 4);
    EXPECT_EQ(std::string(static_cast<char*>(b->GetData()), 10), std::string("\x05\x06\0\0\0\0\0\0\0\0", 10));
    NX::RCPtr<NX::LIBuffer> reserved;
    NX::LStringBuffer::Create(reserved, 5, 100, true);
    EXPECT_EQ(reserved->GetCapacity(), 100u);
}

} // namespace
