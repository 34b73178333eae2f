#pragma once
// The framework's copy-on-write string. Characters and a terminating zero live
// in a reference-counted buffer that copies share; a string about to change
// its characters first makes the buffer its own. GetBuffer/ReleaseBuffer lock
// the buffer for direct writing. All empty strings share one static buffer.
//
// A string object is not locked: one thread at a time. Copies may live on
// different threads; a shared buffer is never written.
//
// StringT<char, unsigned short> is the narrow (UTF-8) string,
// StringT<unsigned short, char> the wide (UTF-16) one.

#include "Debug/Assert.h"
#include "Debug/DebugTracer.h"
#include "Debug/Exception.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Buffer.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace NX {

namespace utf {

// Converters in their lenient mode: ill-formed or truncated UTF-8 fails;
// unpaired UTF-16 surrogates pass through; surrogate or out-of-range code
// points become U+FFFD.
inline constexpr uint32_t kReplacement = 0xFFFD;

inline bool DecodeUtf8(const unsigned char* s, std::size_t n, std::vector<uint32_t>& out)
{
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (extra != 0 && i + static_cast<std::size_t>(extra) >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            cp = kReplacement;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

inline void EncodeUtf8(uint32_t cp, std::string& out)
{
    if (cp > 0x10FFFF)
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

inline void EncodeUtf16(uint32_t cp, std::u16string& out)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

inline std::string Utf16ToUtf8(const unsigned short* s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        EncodeUtf8(cp, out);
    }
    return out;
}

} // namespace utf

class IStringable;

template <class C, class O>
class StringT {
    static_assert(sizeof(C) == 1 || sizeof(C) == 2, "narrow or wide characters only");

public:
    using CharType = C;
    using Other = StringT<O, C>;
    static constexpr uint32_t kWholeText = 0x7ffffffe;
    static constexpr std::size_t kFormatBufferBytes = 16384;

    struct LowerCaseTag {};

    StringT() : mBuffer(EmptyBuffer()) { Refresh(); }
    explicit StringT(C ch)
    {
        if (ch == 0) {
            LStringBuffer::Create(mBuffer, sizeof(C), 0, true);
        } else {
            LStringBuffer::Create(mBuffer, 2 * sizeof(C), 0, true);
            Chars()[0] = ch;
        }
        Refresh();
    }
    StringT(const C* text) : StringT() { Assign(text, kWholeText); }
    StringT(const C* text, uint32_t count) : StringT() { Assign(text, count); }
    StringT(const StringT& other)
    {
        if (other.IsLocked()) {
            mBuffer = EmptyBuffer();
            Refresh();
            Assign(other.GetCStr(), other.GetLength());
        } else {
            mBuffer = other.mBuffer;
            Refresh();
        }
    }
    StringT(StringT&& other) noexcept : mData(other.mData), mBuffer(std::move(other.mBuffer))
    {
        other.mBuffer = EmptyBuffer();
        other.Refresh();
    }
    StringT(const StringT& a, const StringT& b) : StringT(a) { Append(b); }
    StringT(const StringT& source, int start, int count) : StringT()
    {
        const int32_t length = static_cast<int32_t>(source.GetLength());
        if (start < 0) {
            start += length;
            if (start < 0) {
                count += start;
                start = 0;
            }
        }
        const uint32_t ustart = static_cast<uint32_t>(start);
        uint32_t ucount = static_cast<uint32_t>(count);
        if (ustart >= static_cast<uint32_t>(length) || ucount == 0)
            return;
        if (static_cast<uint32_t>(ustart + ucount) > static_cast<uint32_t>(length) || ustart + ucount < ustart)
            ucount = static_cast<uint32_t>(length) - ustart;
        Assign(source.GetCStr() + ustart, ucount);
    }
    StringT(LowerCaseTag, const StringT& source) : StringT()
    {
        std::basic_string<C> lowered(source.GetCStr(), source.GetLength());
        for (auto& ch : lowered)
            if (static_cast<uint32_t>(ch) < 0x80)
                ch = static_cast<C>(std::tolower(static_cast<int>(ch)));
        Assign(lowered.c_str(), static_cast<uint32_t>(lowered.size()));
    }
    // Bytes appended one by one.
    StringT(const void* bytes, uint32_t length) : StringT()
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (uint32_t i = 0; i < length; ++i)
            Append(static_cast<C>(p[i]));
    }
    // Conversion from the other width (UTF-8 <-> UTF-16).
    explicit StringT(const Other& other) : StringT()
    {
        RCPtr<LIBuffer> converted;
        if constexpr (sizeof(C) == 1)
            CreateUTF8Buffer(converted, reinterpret_cast<const unsigned short*>(other.GetCStr()),
                static_cast<int>(other.GetLength()) + 1);
        else
            CreateUTF16Buffer(converted, reinterpret_cast<const char*>(other.GetCStr()),
                static_cast<int>(other.GetLength()) + 1);
        if (converted) {
            mBuffer = converted;
            Refresh();
        }
    }
    virtual ~StringT() = default;

    StringT& operator=(const StringT& other)
    {
        if (this == &other)
            return *this;
        if (!IsLocked() && !other.IsLocked()) {
            mBuffer = other.mBuffer;
            Refresh();
        } else {
            const StringT copy(other.GetCStr(), other.GetLength());
            Assign(copy.GetCStr(), kWholeText);
        }
        return *this;
    }
    StringT& operator=(const C* text)
    {
        Assign(text, kWholeText);
        return *this;
    }

    // Returns the data pointer.
    C* Assign(const C* text, uint32_t maxLength)
    {
        if (!text || text[0] == 0 || maxLength == 0) {
            if (IsLocked())
                Chars()[0] = 0;
            else
                mBuffer = EmptyBuffer();
            Refresh();
            return mData;
        }
        const uint32_t n = std::min<uint32_t>(maxLength, static_cast<uint32_t>(TextLength(text)));
        if (IsLocked()) {
            const uint32_t room = BufferChars() - 1;
            const uint32_t copied = std::min(n, room);
            std::memmove(Chars(), text, copied * sizeof(C));
            Chars()[copied] = 0;
        } else {
            RCPtr<LIBuffer> fresh;
            LStringBuffer::Create(fresh, (n + 1) * sizeof(C), 0, true);
            std::memcpy(fresh->GetData(), text, n * sizeof(C));
            mBuffer = std::move(fresh);
        }
        Refresh();
        return mData;
    }

    uint32_t GetLength() const
    {
        const uint32_t chars = BufferChars();
        if (!IsLocked())
            return chars == 0 ? 0 : chars - 1;
        const C* p = GetCStr();
        uint32_t n = 0;
        while (n < chars && p[n] != 0)
            ++n;
        return n;
    }
    bool IsEmpty() const { return GetLength() == 0; }
    const C* GetCStr() const { return static_cast<const C*>(mBuffer->GetData()); }
    C GetAt(uint32_t index) const { return GetCStr()[index]; }
    bool IsLocked() const { return !mBuffer->IsShareable(); }
    const RCPtr<LIBuffer>& GetBufferObject() const { return mBuffer; }

    C* GetBuffer(uint32_t size)
    {
        if (IsLocked()) {
            NX_JASSERTFALSE;
            return nullptr;
        }
        if (size == 0)
            size = GetLength() + 1;
        if (mBuffer->IsShared()) {
            RCPtr<LIBuffer> copy = mBuffer->CreateResizedCopy(size * sizeof(C), 0);
            if (!copy)
                NX_THROW(std::runtime_error, "");
            mBuffer = std::move(copy);
        }
        mBuffer->SetUnshareable(true);
        mBuffer->SetLength(size * sizeof(C));
        Refresh();
        mData[size - 1] = 0;
        return mData;
    }

    int ReleaseBuffer()
    {
        if (!IsLocked())
            return 1;
        const uint32_t n = GetLength();
        if (n == 0) {
            mBuffer->SetUnshareable(false);
            mBuffer = EmptyBuffer();
        } else {
            mBuffer->SetUnshareable(false);
            mBuffer->SetLength((n + 1) * sizeof(C));
        }
        Refresh();
        return 0;
    }

    void Append(const StringT& other)
    {
        NX_JASSERT(other.mBuffer->GetLength() != 0);
        const uint32_t m = other.GetLength();
        if (m == 0)
            return;
        const uint32_t l = GetLength();
        const bool wasLocked = IsLocked();
        // Keep the other text alive: appending a string to itself replaces
        // its buffer below.
        const RCPtr<LIBuffer> keep = other.mBuffer;
        const C* source = static_cast<const C*>(keep->GetData());
        if (wasLocked) {
            mBuffer->SetLength((l + m + 1) * sizeof(C));
            Refresh();
        } else {
            GetBuffer(l + m + 1);
            if (&other == this)
                source = mData;
        }
        std::memmove(mData + l, source, m * sizeof(C));
        mData[l + m] = 0;
        if (!wasLocked) {
            // ReleaseBuffer with the length already known: no scan for the
            // terminating zero, which made long runs of appends quadratic.
            mBuffer->SetUnshareable(false);
            mBuffer->SetLength((l + m + 1) * sizeof(C));
            Refresh();
        }
    }
    void Append(C ch)
    {
        if (ch == 0)
            return;
        const C text[2] = {ch, 0};
        Append(StringT(text));
    }
    void Append(const C* text) { Append(StringT(text)); }

    NXRESULT Insert(uint32_t position, const StringT& text)
    {
        const uint32_t length = GetLength();
        if (position > length) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        if (position == length) {
            Append(text);
        } else if (position == 0) {
            StringT joined(text, *this);
            *this = joined;
        } else {
            StringT head(*this, 0, static_cast<int>(position));
            head.Append(text);
            head.Append(StringT(*this, static_cast<int>(position), -1));
            *this = head;
        }
        return NX_OK;
    }
    NXRESULT Insert(uint32_t position, const C* text, uint32_t count)
    {
        if (position > GetLength()) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        const uint32_t textLength = text ? static_cast<uint32_t>(TextLength(text)) : 0;
        if (count <= 0x7ffffffd && count <= textLength)
            return Insert(position, StringT(text, count));
        return Insert(position, StringT(text));
    }

    void Replace(const C* characters, C replacement)
    {
        if (replacement == 0 || !characters)
            return;
        std::basic_string<C> copy(GetCStr(), GetLength());
        const std::basic_string<C> set(characters);
        for (auto& ch : copy)
            if (set.find(ch) != std::basic_string<C>::npos)
                ch = replacement;
        Assign(copy.c_str(), static_cast<uint32_t>(copy.size()));
    }

    // This string becomes the first token; the text after the delimiter that
    // ends it is returned.
    StringT Tokenize(const StringT& delimiters)
    {
        const std::basic_string<C> text(GetCStr(), GetLength());
        const std::basic_string<C> delims(delimiters.GetCStr(), delimiters.GetLength());
        const std::size_t begin = text.find_first_not_of(delims);
        if (begin == std::basic_string<C>::npos) {
            *this = StringT();
            return StringT();
        }
        const std::size_t end = text.find_first_of(delims, begin);
        StringT rest;
        if (end != std::basic_string<C>::npos) {
            const std::basic_string<C> tail = text.substr(end + 1);
            rest = StringT(tail.c_str(), static_cast<uint32_t>(tail.size()));
        }
        const std::basic_string<C> token = text.substr(begin, end == std::basic_string<C>::npos ? std::basic_string<C>::npos : end - begin);
        Assign(token.c_str(), static_cast<uint32_t>(token.size()));
        return rest;
    }

    bool Delete(uint32_t position, uint32_t count)
    {
        const uint32_t length = GetLength();
        if (position >= length || static_cast<uint64_t>(position) + count > length) {
            NX_JASSERTFALSE;
            return false;
        }
        StringT head(*this, 0, static_cast<int>(position));
        head.Append(StringT(*this, static_cast<int>(position + count), -1));
        *this = head;
        return true;
    }

    StringT Mid(int start) const { return StringT(*this, start, static_cast<int>(GetLength()) - start); }

    int Find(const StringT& text) const
    {
        const std::basic_string_view<C> hay(GetCStr(), GetLength());
        const std::size_t at = hay.find(std::basic_string_view<C>(text.GetCStr(), text.GetLength()));
        return at == std::basic_string_view<C>::npos ? -1 : static_cast<int>(at);
    }
    int FindOneOf(const StringT& characters) const
    {
        const std::basic_string_view<C> hay(GetCStr(), GetLength());
        const std::size_t at = hay.find_first_of(std::basic_string_view<C>(characters.GetCStr(), characters.GetLength()));
        return at == std::basic_string_view<C>::npos ? -1 : static_cast<int>(at);
    }
    int ReverseFind(C ch) const
    {
        const std::basic_string_view<C> hay(GetCStr(), GetLength());
        const std::size_t at = hay.rfind(ch);
        return at == std::basic_string_view<C>::npos ? -1 : static_cast<int>(at);
    }

    long ToInt() const { return std::strtol(Narrow().c_str(), nullptr, 10); }
    double ToDouble() const { return std::atof(Narrow().c_str()); }

    int Compare(const StringT& other) const
    {
        if (GetCStr() == other.GetCStr())
            return 0;
        const std::basic_string_view<C> a(GetCStr(), GetLength());
        const std::basic_string_view<C> b(other.GetCStr(), other.GetLength());
        return a.compare(b);
    }
    friend bool operator==(const StringT& a, const StringT& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const StringT& a, const StringT& b) { return a.Compare(b) != 0; }
    friend bool operator<(const StringT& a, const StringT& b) { return a.Compare(b) < 0; }
    friend bool operator==(const StringT& a, const C* b) { return a.Compare(StringT(b)) == 0; }

    static StringT Format(const char* format, ...) __attribute__((format(printf, 1, 2)))
    {
        va_list args;
        va_start(args, format);
        StringT result = FormatV(format, args);
        va_end(args);
        return result;
    }
    void AssignFormat(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        StringT result = FormatV(format, args);
        va_end(args);
        Assign(result.GetCStr(), kWholeText);
    }
    static StringT FormatV(const char* format, va_list args)
    {
        if constexpr (sizeof(C) != 1) {
            NX_THROW(std::domain_error, " vsnwprintf only supported on Windows");
        } else {
            char buffer[kFormatBufferBytes];
            std::vsnprintf(buffer, sizeof buffer, format, args);
            return StringT(reinterpret_cast<const C*>(buffer));
        }
    }

    static StringT FromFloat(float value, int decimals) { return FromDouble(static_cast<double>(value), decimals); }
    static StringT FromDouble(double value, int decimals)
    {
        char text[512];
        if (decimals < 0) {
            std::snprintf(text, sizeof text, "%f", value);
        } else {
            char format[32];
            std::snprintf(format, sizeof format, "%%.%df", decimals);
            std::snprintf(text, sizeof text, format, value);
        }
        return FromNarrowText(text);
    }
    static StringT FromUInt(unsigned value, int implied = 0) { return FromIntegerText(std::to_string(value), implied); }
    static StringT FromInt(int value, int implied = 0) { return FromIntegerText(std::to_string(value), implied); }
    static StringT FromLong(long value, int implied = 0) { return FromIntegerText(std::to_string(value), implied); }
    static StringT FromULong(unsigned long value, int implied = 0) { return FromIntegerText(std::to_string(value), implied); }
    static StringT FromInt64(long long value, int implied = 0) { return FromIntegerText(std::to_string(value), implied); }

    StringT Reversed() const
    {
        if constexpr (sizeof(C) == 1) {
            StringT<unsigned short, char> wide(*this);
            return StringT(wide.Reversed());
        } else {
            std::basic_string<C> text(GetCStr(), GetLength());
            std::basic_string<C> reversed(text.rbegin(), text.rend());
            return StringT(reversed.c_str(), static_cast<uint32_t>(reversed.size()));
        }
    }

    static StringT EncodeBinaryData(int encoding, const void* data, uint32_t length)
    {
        static const char* const kHex = "0123456789ABCDEF";
        static const char* const kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto* p = static_cast<const unsigned char*>(data);
        std::string out;
        if (encoding == 0) {
            for (uint32_t i = 0; i < length; ++i) {
                out.push_back(kHex[p[i] >> 4]);
                out.push_back(kHex[p[i] & 15]);
            }
        } else if (encoding == 1) {
            uint32_t i = 0;
            for (; i + 3 <= length; i += 3) {
                const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
                out.push_back(kBase64[(v >> 18) & 63]);
                out.push_back(kBase64[(v >> 12) & 63]);
                out.push_back(kBase64[(v >> 6) & 63]);
                out.push_back(kBase64[v & 63]);
            }
            if (length - i == 1) {
                const uint32_t v = p[i] << 16;
                out += kBase64[(v >> 18) & 63];
                out += kBase64[(v >> 12) & 63];
                out += "==";
            } else if (length - i == 2) {
                const uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
                out += kBase64[(v >> 18) & 63];
                out += kBase64[(v >> 12) & 63];
                out += kBase64[(v >> 6) & 63];
                out += "=";
            }
        } else {
            return StringT();
        }
        return FromNarrowText(out.c_str());
    }

    NXRESULT DecodeBinaryData(int encoding, RCPtr<LIBuffer>& buffer, uint32_t offset) const
    {
        if (encoding != 0 && encoding != 1)
            return NX_E_INVALIDARG;
        const std::string text = Narrow();
        auto invalid = [] {
            GetDebugTracer().Trace(1, "Invalid String passed to StringT::DecodeBinaryData");
            return NX_E_FAIL;
        };
        auto ensure = [&buffer](uint32_t length) {
            if (!buffer)
                LBufferT<1u, 0u, 8u, char*, &GetSystemAllocator>::Create(buffer, length, 0, true);
            else
                buffer->SetLength(length);
        };
        if (encoding == 0) {
            if (text.size() & 1u)
                return invalid();
            ensure(offset + static_cast<uint32_t>(text.size() / 2));
            auto* out = static_cast<unsigned char*>(buffer->GetData());
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const int hi = HexValue(text[i]);
                const int lo = HexValue(text[i + 1]);
                if (hi < 0 || lo < 0)
                    return invalid();
                out[offset + i / 2] = static_cast<unsigned char>((hi << 4) | lo);
            }
            return NX_OK;
        }
        if (text.size() % 4 != 0)
            return invalid();
        const uint32_t capacity = offset + static_cast<uint32_t>(text.size() * 3 / 4);
        ensure(capacity);
        auto* out = static_cast<unsigned char*>(buffer->GetData());
        uint32_t written = 0;
        uint32_t group = 0;
        int groupChars = 0;
        for (char ch : text) {
            const int v = Base64Value(ch);
            if (v < 0)
                break;
            group = (group << 6) | static_cast<uint32_t>(v);
            if (++groupChars == 4) {
                for (int k = 2; k >= 0; --k) {
                    if (offset + written >= capacity)
                        return invalid();
                    out[offset + written++] = static_cast<unsigned char>(group >> (8 * k));
                }
                group = 0;
                groupChars = 0;
            }
        }
        if (groupChars == 1)
            return invalid();
        if (groupChars >= 2) {
            group <<= 6 * (4 - groupChars);
            for (int k = 0; k < groupChars - 1; ++k) {
                if (offset + written >= capacity)
                    return invalid();
                out[offset + written++] = static_cast<unsigned char>(group >> (16 - 8 * k));
            }
        }
        buffer->SetLength(offset + written);
        return NX_OK;
    }

    static NXRESULT CreateUTF16Buffer(RCPtr<LIBuffer>& out, const char* utf8, int count)
    {
        if (!utf8 || !*utf8) {
            out = StringT<unsigned short, char>::EmptyBuffer();
            return NX_OK;
        }
        if (count < 0)
            count = static_cast<int>(std::strlen(utf8)) + 1;
        std::vector<uint32_t> points;
        const bool ok = utf::DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8), static_cast<std::size_t>(count), points);
        std::u16string units;
        for (uint32_t cp : points)
            utf::EncodeUtf16(cp, units);
        return StoreWide(out, units, ok);
    }
    static NXRESULT CreateUTF8Buffer(RCPtr<LIBuffer>& out, const unsigned short* utf16, int count)
    {
        if (!utf16 || !*utf16) {
            out = StringT<char, unsigned short>::EmptyBuffer();
            return NX_OK;
        }
        if (count < 0) {
            count = 0;
            while (utf16[count])
                ++count;
            ++count;
        }
        return StoreNarrow(out, utf::Utf16ToUtf8(utf16, static_cast<std::size_t>(count)), true);
    }
    static NXRESULT CreateUTF16BufferFromUTF32(RCPtr<LIBuffer>& out, const unsigned int* utf32, int count)
    {
        if (count < 0) {
            count = 0;
            while (utf32 && utf32[count])
                ++count;
        }
        std::u16string units;
        for (int i = 0; i < count; ++i) {
            uint32_t cp = utf32[i];
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                cp = utf::kReplacement;
            utf::EncodeUtf16(cp, units);
        }
        return StoreWide(out, units, true);
    }
    static NXRESULT CreateUTF8BufferFromUTF32(RCPtr<LIBuffer>& out, const unsigned int* utf32, int count)
    {
        if (count < 0) {
            count = 0;
            while (utf32 && utf32[count])
                ++count;
        }
        std::string text;
        for (int i = 0; i < count; ++i) {
            uint32_t cp = utf32[i];
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                cp = utf::kReplacement;
            utf::EncodeUtf8(cp, text);
        }
        return StoreNarrow(out, text, true);
    }

    // The text as a standard narrow string (UTF-8 for the wide string).
    std::string Narrow() const
    {
        if constexpr (sizeof(C) == 1)
            return std::string(reinterpret_cast<const char*>(GetCStr()), GetLength());
        else
            return utf::Utf16ToUtf8(reinterpret_cast<const unsigned short*>(GetCStr()), GetLength());
    }

    static const RCPtr<LIBuffer>& EmptyBuffer()
    {
        static const RCPtr<LIBuffer> empty = [] {
            RCPtr<LIBuffer> buffer;
            LStringBuffer::Create(buffer, sizeof(C), 0, true);
            return buffer;
        }();
        return empty;
    }

private:
    template <class, class> friend class StringT;

    static std::size_t TextLength(const C* text)
    {
        std::size_t n = 0;
        while (text[n])
            ++n;
        return n;
    }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    static int Base64Value(char c)
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }
    static NXRESULT StoreWide(RCPtr<LIBuffer>& out, const std::u16string& units, bool ok)
    {
        std::size_t n = units.find(char16_t(0));
        if (n == std::u16string::npos)
            n = units.size();
        LStringBuffer::Create(out, static_cast<uint32_t>((n + 1) * 2), 0, true);
        std::memcpy(out->GetData(), units.data(), n * 2);
        return ok ? NX_OK : NX_E_FAIL;
    }
    static NXRESULT StoreNarrow(RCPtr<LIBuffer>& out, const std::string& text, bool ok)
    {
        std::size_t n = text.find('\0');
        if (n == std::string::npos)
            n = text.size();
        LStringBuffer::Create(out, static_cast<uint32_t>(n + 1), 0, true);
        std::memcpy(out->GetData(), text.data(), n);
        return ok ? NX_OK : NX_E_FAIL;
    }
    static StringT FromNarrowText(const char* text)
    {
        if constexpr (sizeof(C) == 1)
            return StringT(reinterpret_cast<const C*>(text));
        else
            return StringT(StringT<char, unsigned short>(text));
    }
    static StringT FromIntegerText(std::string text, int implied)
    {
        if (implied > 0) {
            while (text.size() < static_cast<std::size_t>(implied))
                text.insert(text.begin(), '0');
            text.insert(text.size() - static_cast<std::size_t>(implied), ".");
        }
        return FromNarrowText(text.c_str());
    }

    uint32_t BufferChars() const { return mBuffer->GetLength() / sizeof(C); }
    C* Chars() { return static_cast<C*>(mBuffer->GetData()); }
    void Refresh() { mData = static_cast<C*>(mBuffer->GetData()); }

    C* mData = nullptr;
    RCPtr<LIBuffer> mBuffer;
};

// The text (UTF-8 for wide strings), for logs and test messages.
template <class C, class O>
std::ostream& operator<<(std::ostream& out, const StringT<C, O>& text)
{
    return out << text.Narrow();
}

using String = StringT<char, unsigned short>;
using WString = StringT<unsigned short, char>;

class IStringable {
public:
    virtual String ToString() const = 0;

protected:
    ~IStringable() = default;
};

inline String StringToString(const String& text) { return text; }

// Replaces the five characters XML reserves by their entities.
inline std::string EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace NX
