#include "Utilities/Storage/Variant.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace NX {

namespace {

double RoundHalfAway(double v) { return v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }
float RoundHalfAwayF(float v) { return v >= 0.0f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f); }

int32_t R32(double v)
{
    const double r = RoundHalfAway(v);
    if (std::isnan(r))
        return 0;
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

uint32_t U32(double v)
{
    const double r = RoundHalfAway(v);
    if (!(r > 0.0))
        return 0;
    if (r >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(r);
}

// Wider than the target range is saturated; the field never sees such values.
int64_t ToI64(double r)
{
    if (std::isnan(r))
        return 0;
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}
uint64_t ToU64(double r)
{
    if (!(r > 0.0))
        return 0;
    if (r >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(r);
}

} // namespace

Variant::~Variant()
{
    if (IsOwned() && DataAddress())
        Variant::FreeMemory(DataAddress());
}

uint32_t Variant::NaturalWidth(int32_t type)
{
    static const uint32_t kWidths[] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
    return (type >= 0 && type <= kVariantUInt64) ? kWidths[type] : 0;
}

int32_t Variant::MapDeviceControlType(int32_t code)
{
    static const int32_t kMap[] = {0, 1, 6, 10, 8, 9, 12, 13, 14, 15, 16};
    if (code >= 0 && code <= 10)
        return kMap[code];
    if (code >= 12)
        NX_JASSERTFALSE;
    return -1;
}

void* Variant::DataAddress() const
{
    void* address;
    std::memcpy(&address, mStorage, sizeof address);
    return address;
}

void Variant::SetDataAddress(void* address) { std::memcpy(mStorage, &address, sizeof address); }

uint64_t Variant::StorageBits() const
{
    uint64_t bits;
    std::memcpy(&bits, mStorage, 8);
    return bits;
}

void Variant::Clear()
{
    if (IsOwned() && DataAddress())
        FreeMemory(DataAddress());
    std::memset(mStorage, 0, sizeof mStorage);
    mSize = 0;
    mType = kVariantEmpty;
}

void Variant::SetScalar(int32_t type, const void* bytes, uint32_t width)
{
    Clear();
    std::memcpy(mStorage, bytes, width);
    mType = type;
}

void Variant::SetRaw(int32_t type, uint32_t size, const unsigned char* storage)
{
    std::memcpy(mStorage, storage, 8);
    mSize = size;
    mType = type;
}

void Variant::Assign(const Variant& source)
{
    if (this == &source)
        return;
    Clear();
    mSize = source.mSize;
    if (source.IsOwned() && source.mSize != 0) {
        void* block = AllocateMemory(source.mSize);
        if (!block) {
            mSize = 0;
            return;
        }
        std::memcpy(block, source.DataAddress(), source.mSize);
        SetDataAddress(block);
    } else {
        std::memcpy(mStorage, source.mStorage, 8);
    }
    mType = source.mType;
}

void Variant::SetPointer(void* data, uint32_t size)
{
    Clear();
    SetDataAddress(data);
    mSize = size;
    mType = kVariantPointer;
}

void Variant::SetConstPointer(const void* data, uint32_t size)
{
    Clear();
    SetDataAddress(const_cast<void*>(data));
    mSize = size;
    mType = kVariantConstPointer;
}

void Variant::SetData(const void* bytes, uint32_t length)
{
    Clear();
    void* block = AllocateMemory(length);
    if (bytes && block && length)
        std::memcpy(block, bytes, length);
    SetDataAddress(block);
    mSize = length;
    mType = kVariantData;
}

void Variant::SetString(const char* text)
{
    Clear();
    const uint32_t size = static_cast<uint32_t>(std::strlen(text ? text : "")) + 1;
    void* block = AllocateMemory(size);
    if (block)
        std::memcpy(block, text ? text : "", size);
    SetDataAddress(block);
    mSize = size;
    mType = kVariantString;
}

int32_t Variant::SetFromBytes(int32_t type, const void* bytes, uint32_t length)
{
    Clear();
    if (type > kVariantList) {
        NX_JASSERTFALSE;
    } else if (type >= kVariantBool && type <= kVariantUInt64) {
        if (length == NaturalWidth(type) && bytes)
            SetScalar(type, bytes, length);
    } else if (type == kVariantString) {
        // The text ends at its NUL, and never past the bytes given.
        const char* text = static_cast<const char*>(bytes);
        uint32_t n = 0;
        while (text && n < length && text[n])
            ++n;
        std::string copy(text ? text : "", n);
        SetString(copy.c_str());
    } else if (type >= kVariantPointer && type <= kVariantData) {
        SetData(bytes, length);
    } else if (type == kVariantList) {
        SetData(bytes, length);
        mType = kVariantList;
    }
    if (mType == kVariantEmpty)
        NX_JASSERTFALSE;
    return mType;
}

int32_t Variant::SetList(const Variant* const* elements, uint32_t count)
{
    Clear();
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        elements[i]->GetData(size);
        total += size + kListElementHeaderBytes;
    }
    if (total > 0) {
        auto* block = static_cast<unsigned char*>(AllocateMemory(static_cast<uint32_t>(total)));
        uint32_t offset = 0;
        for (uint32_t i = 0; i < count && block; ++i) {
            uint32_t size = 0;
            const void* data = elements[i]->GetData(size);
            const uint32_t header[3] = {size + kListElementHeaderBytes, static_cast<uint32_t>(kListKindVariant),
                static_cast<uint32_t>(elements[i]->GetType())};
            std::memcpy(block + offset, header, sizeof header);
            if (data && size)
                std::memcpy(block + offset + kListElementHeaderBytes, data, size);
            offset += size + kListElementHeaderBytes;
        }
        SetDataAddress(block);
        mSize = static_cast<uint32_t>(total);
    }
    mType = kVariantList;
    return kVariantList;
}

uint32_t Variant::GetListCount() const
{
    if (mType != kVariantList)
        return 0;
    const auto* block = static_cast<const unsigned char*>(DataAddress());
    uint32_t offset = 0;
    uint32_t count = 0;
    while (block && offset + 4 < mSize) {
        uint32_t size;
        std::memcpy(&size, block + offset, 4);
        // A foreign list whose element sizes are broken ends the walk here.
        if (size < kListElementHeaderBytes || size > mSize - offset)
            break;
        offset += size;
        ++count;
    }
    if (offset != mSize)
        NX_JASSERTFALSE;
    return count;
}

int Variant::GetListElement(uint32_t index, Variant& out) const
{
    out.Clear();
    if (index >= GetListCount())
        return -1;
    const auto* block = static_cast<const unsigned char*>(DataAddress());
    uint32_t offset = 0;
    for (uint32_t i = 0; i < index; ++i) {
        uint32_t size;
        std::memcpy(&size, block + offset, 4);
        offset += size;
    }
    if (mSize - offset < kListElementHeaderBytes)
        return -1;
    uint32_t header[3];
    std::memcpy(header, block + offset, sizeof header);
    if (header[0] > mSize - offset)
        return 0;
    int32_t code = static_cast<int32_t>(header[2]);
    if (header[1] == static_cast<uint32_t>(kListKindDeviceControl)) {
        code = MapDeviceControlType(code);
        if (code < 0)
            return 0;
    } else if (header[1] == static_cast<uint32_t>(kListKindVariant)) {
        if (code > kVariantList || code < 0)
            return 0;
    } else {
        return 0;
    }
    if (header[0] == kListElementHeaderBytes) {
        if (code == kVariantList)
            out.SetList(nullptr, 0);
        return 0;
    }
    out.SetFromBytes(code, block + offset + kListElementHeaderBytes, header[0] - kListElementHeaderBytes);
    return 0;
}

bool Variant::IsNegative() const
{
    switch (mType) {
    case kVariantInt8: return static_cast<int8_t>(mStorage[0]) < 0;
    case kVariantInt16: return GetAsInt16() < 0;
    case kVariantInt32: return GetAsInt32() < 0;
    case kVariantInt64: return GetAsInt64() < 0;
    case kVariantFloat:
    case kVariantDouble: return GetAsDouble() < 0.0;
    default: NX_JASSERTFALSE; return false;
    }
}

int64_t Variant::ReadSignedAtData(uint32_t width) const
{
    const void* data = DataAddress();
    if (!data || mSize < width)
        return 0; // never read past the bytes the value refers to
    switch (width) {
    case 1: { int8_t v; std::memcpy(&v, data, 1); return v; }
    case 2: { int16_t v; std::memcpy(&v, data, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, data, 4); return v; }
    default: { int64_t v; std::memcpy(&v, data, 8); return v; }
    }
}

uint64_t Variant::ReadUnsignedAtData(uint32_t width) const
{
    const void* data = DataAddress();
    if (!data || mSize < width)
        return 0;
    uint64_t v = 0;
    std::memcpy(&v, data, width);
    return v;
}

#define NX_RAW(type) ([&] { type v; std::memcpy(&v, mStorage, sizeof v); return v; }())

bool Variant::GetAsBool() const
{
    switch (mType) {
    case kVariantEmpty: return false;
    case kVariantFloat: return NX_RAW(float) != 0.0f;
    case kVariantDouble: return NX_RAW(double) != 0.0;
    case kVariantPointer:
    case kVariantConstPointer: return DataAddress() != nullptr;
    case kVariantData:
    case kVariantList: return mSize != 0;
    case kVariantString: return mSize > 1;
    default:
        if (mType > kVariantList) {
            NX_JASSERTFALSE;
            return false;
        }
        return StorageBits() != 0;
    }
}

int8_t Variant::GetAsInt8() const
{
    switch (mType) {
    case kVariantEmpty: return 0;
    case kVariantFloat: return static_cast<int8_t>(R32(NX_RAW(float)));
    case kVariantDouble: return static_cast<int8_t>(R32(NX_RAW(double)));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return static_cast<int8_t>(ReadSignedAtData(1));
    case kVariantString: return static_cast<int8_t>(mSize - 1);
    default:
        if (mType > kVariantString) {
            NX_JASSERTFALSE;
            return 0;
        }
        return static_cast<int8_t>(mStorage[0]);
    }
}

uint8_t Variant::GetAsUInt8() const { return static_cast<uint8_t>(GetAsInt8()); }

int16_t Variant::GetAsInt16() const
{
    switch (mType) {
    case kVariantEmpty: return 0;
    case kVariantInt8: return NX_RAW(int8_t);
    case kVariantFloat: return static_cast<int16_t>(R32(NX_RAW(float)));
    case kVariantDouble: return static_cast<int16_t>(R32(NX_RAW(double)));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return static_cast<int16_t>(ReadSignedAtData(2));
    case kVariantString: return static_cast<int16_t>(mSize - 1);
    default:
        if (mType > kVariantString) {
            NX_JASSERTFALSE;
            return 0;
        }
        return static_cast<int16_t>(StorageBits() & 0xFFFF);
    }
}

uint16_t Variant::GetAsUInt16() const
{
    switch (mType) {
    case kVariantEmpty: return 0;
    case kVariantFloat: return static_cast<uint16_t>(U32(NX_RAW(float)));
    case kVariantDouble: return static_cast<uint16_t>(U32(NX_RAW(double)));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return static_cast<uint16_t>(ReadUnsignedAtData(2));
    case kVariantString: return static_cast<uint16_t>(mSize - 1);
    default:
        if (mType > kVariantString) {
            NX_JASSERTFALSE;
            return 0;
        }
        return static_cast<uint16_t>(StorageBits() & 0xFFFF);
    }
}

int32_t Variant::GetAsInt32() const
{
    switch (mType) {
    case kVariantEmpty: return 0;
    case kVariantBool: return mStorage[0];
    case kVariantInt8: return NX_RAW(int8_t);
    case kVariantUInt8: return NX_RAW(uint8_t);
    case kVariantInt16: return NX_RAW(int16_t);
    case kVariantUInt16: return NX_RAW(uint16_t);
    case kVariantInt32:
    case kVariantUInt32:
    case kVariantInt64:
    case kVariantUInt64: return static_cast<int32_t>(StorageBits() & 0xFFFFFFFFu);
    case kVariantFloat: return R32(NX_RAW(float));
    case kVariantDouble: return R32(NX_RAW(double));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return static_cast<int32_t>(ReadSignedAtData(4));
    case kVariantString: return static_cast<int32_t>(mSize - 1);
    default: NX_JASSERTFALSE; return 0;
    }
}

uint32_t Variant::GetAsUInt32() const
{
    switch (mType) {
    case kVariantEmpty: return 0;
    case kVariantBool: return mStorage[0];
    case kVariantInt8: return static_cast<uint32_t>(static_cast<int32_t>(NX_RAW(int8_t)));
    case kVariantUInt8: return NX_RAW(uint8_t);
    case kVariantInt16: return static_cast<uint32_t>(static_cast<int32_t>(NX_RAW(int16_t)));
    case kVariantUInt16: return NX_RAW(uint16_t);
    case kVariantInt32:
    case kVariantUInt32:
    case kVariantInt64:
    case kVariantUInt64: return static_cast<uint32_t>(StorageBits() & 0xFFFFFFFFu);
    case kVariantFloat: return U32(NX_RAW(float));
    case kVariantDouble: return U32(NX_RAW(double));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return static_cast<uint32_t>(ReadUnsignedAtData(4));
    case kVariantString: return mSize - 1;
    default: NX_JASSERTFALSE; return 0;
    }
}

int64_t Variant::GetAsInt64() const
{
    switch (mType) {
    case kVariantEmpty: return 0;
    case kVariantBool: return mStorage[0];
    case kVariantInt8: return NX_RAW(int8_t);
    case kVariantUInt8: return NX_RAW(uint8_t);
    case kVariantInt16: return NX_RAW(int16_t);
    case kVariantUInt16: return NX_RAW(uint16_t);
    case kVariantInt32: return NX_RAW(int32_t);
    case kVariantUInt32: return NX_RAW(uint32_t);
    case kVariantInt64:
    case kVariantUInt64: return static_cast<int64_t>(StorageBits());
    case kVariantFloat: return ToI64(RoundHalfAwayF(NX_RAW(float)));
    case kVariantDouble: return ToI64(RoundHalfAway(NX_RAW(double)));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return ReadSignedAtData(8);
    case kVariantString: return static_cast<int64_t>(mSize) - 1;
    default: NX_JASSERTFALSE; return 0;
    }
}

uint64_t Variant::GetAsUInt64() const
{
    switch (mType) {
    case kVariantEmpty: return 0;
    case kVariantBool: return mStorage[0];
    case kVariantInt8: return static_cast<uint64_t>(static_cast<int64_t>(NX_RAW(int8_t)));
    case kVariantUInt8: return NX_RAW(uint8_t);
    case kVariantInt16: return static_cast<uint64_t>(static_cast<int64_t>(NX_RAW(int16_t)));
    case kVariantUInt16: return NX_RAW(uint16_t);
    case kVariantInt32: return static_cast<uint64_t>(static_cast<int64_t>(NX_RAW(int32_t)));
    case kVariantUInt32: return NX_RAW(uint32_t);
    case kVariantInt64:
    case kVariantUInt64: return StorageBits();
    case kVariantFloat: return ToU64(RoundHalfAwayF(NX_RAW(float)));
    case kVariantDouble: return ToU64(RoundHalfAway(NX_RAW(double)));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return ReadUnsignedAtData(8);
    case kVariantString: return static_cast<uint64_t>(mSize) - 1;
    default: NX_JASSERTFALSE; return 0;
    }
}

float Variant::GetAsFloat() const
{
    switch (mType) {
    case kVariantEmpty: return 0.0f;
    case kVariantBool: return mStorage[0] ? 1.0f : 0.0f;
    case kVariantInt8:
    case kVariantInt16:
    case kVariantInt32:
    case kVariantInt64: return static_cast<float>(GetAsInt64());
    case kVariantUInt8:
    case kVariantUInt16:
    case kVariantUInt32:
    case kVariantUInt64: return static_cast<float>(GetAsUInt64());
    case kVariantFloat: return NX_RAW(float);
    case kVariantDouble: return static_cast<float>(NX_RAW(double));
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData:
    case kVariantString: return static_cast<float>(GetAsInt32());
    default: NX_JASSERTFALSE; return 0.0f;
    }
}

double Variant::GetAsDouble() const
{
    switch (mType) {
    case kVariantEmpty: return 0.0;
    case kVariantBool: return mStorage[0] ? 1.0 : 0.0;
    case kVariantInt8:
    case kVariantInt16:
    case kVariantInt32:
    case kVariantInt64: return static_cast<double>(GetAsInt64());
    case kVariantUInt8:
    case kVariantUInt16:
    case kVariantUInt32:
    case kVariantUInt64: return static_cast<double>(GetAsUInt64());
    case kVariantFloat: return NX_RAW(float);
    case kVariantDouble: return NX_RAW(double);
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData:
    case kVariantString: return static_cast<double>(GetAsInt64());
    default: NX_JASSERTFALSE; return 0.0;
    }
}

#undef NX_RAW

const void* Variant::GetData(uint32_t& size) const
{
    if (mType == kVariantEmpty) {
        size = 0;
        return nullptr;
    }
    if (mType <= kVariantUInt64) {
        size = NaturalWidth(mType);
        return mStorage;
    }
    if (mType <= kVariantList) {
        size = mSize;
        return DataAddress();
    }
    NX_JASSERTFALSE;
    size = 0;
    return nullptr;
}

void* Variant::GetData(uint32_t& size)
{
    if (mType == kVariantConstPointer || mType >= kVariantList) {
        NX_JASSERTFALSE;
        size = 0;
        return nullptr;
    }
    return const_cast<void*>(static_cast<const Variant*>(this)->GetData(size));
}

const char* Variant::GetString() const
{
    return mType == kVariantString ? static_cast<const char*>(DataAddress()) : nullptr;
}

void* Variant::AllocateMemory(uint32_t size) { return new unsigned char[size == 0 ? 1 : size](); }

void Variant::FreeMemory(void* block) { delete[] static_cast<unsigned char*>(block); }

bool operator==(const Variant& a, const Variant& b)
{
    if (a.mType != b.mType)
        return false;
    switch (a.mType) {
    case kVariantEmpty: return true;
    case kVariantFloat: return a.GetAsFloat() == b.GetAsFloat();
    case kVariantDouble: return a.GetAsDouble() == b.GetAsDouble();
    case kVariantPointer:
    case kVariantConstPointer: return a.DataAddress() == b.DataAddress() && a.mSize == b.mSize;
    case kVariantData:
    case kVariantString:
    case kVariantList:
        return a.mSize == b.mSize && (a.mSize == 0 || std::memcmp(a.DataAddress(), b.DataAddress(), a.mSize) == 0);
    default:
        if (a.mType > kVariantList) {
            NX_JASSERTFALSE;
            return false;
        }
        return std::memcmp(a.mStorage, b.mStorage, Variant::NaturalWidth(a.mType)) == 0;
    }
}

namespace {

bool RawLess(const unsigned char* a, uint32_t aSize, const unsigned char* b, uint32_t bSize)
{
    if (aSize != bSize)
        return aSize < bSize;
    const int c = aSize ? std::memcmp(a, b, aSize) : 0;
    return c < 0;
}

} // namespace

bool operator<(const Variant& a, const Variant& b)
{
    if (a.mType != b.mType) {
        if (a.mType == kVariantEmpty || b.mType == kVariantEmpty)
            return a.mType < b.mType;
        if (a.mType <= kVariantDouble && b.mType <= kVariantDouble)
            return a.GetAsDouble() < b.GetAsDouble();
        if (a.mType > kVariantUInt64 || b.mType > kVariantUInt64) {
            const bool aData = a.mType > kVariantUInt64;
            const bool bData = b.mType > kVariantUInt64;
            return RawLess(aData ? static_cast<const unsigned char*>(a.DataAddress()) : a.mStorage, aData ? a.mSize : 8,
                bData ? static_cast<const unsigned char*>(b.DataAddress()) : b.mStorage, bData ? b.mSize : 8);
        }
        const bool aNeg = a.IsNegativeQuiet();
        const bool bNeg = b.IsNegativeQuiet();
        if (aNeg != bNeg)
            return aNeg;
        const bool aFloat = a.mType == kVariantFloat || a.mType == kVariantDouble;
        const bool bFloat = b.mType == kVariantFloat || b.mType == kVariantDouble;
        constexpr double kTwo64 = 18446744073709551616.0;
        constexpr double kMinusTwo63 = -9223372036854775808.0;
        if (aFloat) {
            const double d = a.GetAsDouble();
            if (d >= 0.0)
                return d > kTwo64 ? false : a.GetAsUInt64() < b.GetAsUInt64();
            return d < kMinusTwo63 ? true : a.GetAsInt64() < b.GetAsInt64();
        }
        if (bFloat) {
            const double d = b.GetAsDouble();
            if (d >= 0.0)
                return d > kTwo64 ? true : a.GetAsUInt64() < b.GetAsUInt64();
            return d < kMinusTwo63 ? false : a.GetAsInt64() < b.GetAsInt64();
        }
        return a.GetAsDouble() < b.GetAsDouble();
    }
    switch (a.mType) {
    case kVariantEmpty: return false;
    case kVariantBool:
    case kVariantUInt8:
    case kVariantUInt16:
    case kVariantUInt32:
    case kVariantUInt64: return a.GetAsUInt64() < b.GetAsUInt64();
    case kVariantInt8:
    case kVariantInt16:
    case kVariantInt32:
    case kVariantInt64: return a.GetAsInt64() < b.GetAsInt64();
    case kVariantFloat:
    case kVariantDouble: return a.GetAsDouble() < b.GetAsDouble();
    case kVariantPointer:
    case kVariantConstPointer:
        if (a.mSize != b.mSize)
            return a.mSize < b.mSize;
        return reinterpret_cast<std::uintptr_t>(a.DataAddress()) < reinterpret_cast<std::uintptr_t>(b.DataAddress());
    case kVariantData:
    case kVariantString:
        return RawLess(static_cast<const unsigned char*>(a.DataAddress()), a.mSize,
            static_cast<const unsigned char*>(b.DataAddress()), b.mSize);
    case kVariantList: {
        const uint32_t na = a.GetListCount();
        const uint32_t nb = b.GetListCount();
        for (uint32_t i = 0; i < na && i < nb; ++i) {
            Variant ea, eb;
            a.GetListElement(i, ea);
            b.GetListElement(i, eb);
            if (!(ea == eb))
                return ea < eb;
        }
        return na < nb;
    }
    default: NX_JASSERTFALSE; return true;
    }
}

// ---------------------------------------------------------------- VariantEx

VariantEx& VariantEx::operator=(const VariantEx& other)
{
    if (this == &other)
        return *this;
    Clear();
    mDataBuffer = other.mDataBuffer;
    SetRaw(other.GetType(), other.GetSize(), other.Storage());
    return *this;
}

VariantEx::~VariantEx()
{
    // The base destructor cannot reach this class's FreeMemory any more.
    Clear();
}

void* VariantEx::AllocateMemory(uint32_t size)
{
    LBufferT<1u, 0u, 8u, char*, &GetSystemAllocator>::Create(mDataBuffer, size, 0, true);
    return mDataBuffer->GetData();
}

void VariantEx::FreeMemory(void* block)
{
    if (!block && mDataBuffer) {
        NX_JASSERTFALSE;
        return;
    }
    if (block && (!mDataBuffer || block != mDataBuffer->GetData()))
        NX_JASSERTFALSE;
    mDataBuffer = nullptr;
}

std::string VariantEx::Text() const
{
    if (GetType() != kVariantString || !mDataBuffer)
        return std::string();
    const char* p = static_cast<const char*>(mDataBuffer->GetData());
    const uint32_t length = mDataBuffer->GetLength();
    uint32_t n = 0;
    while (n < length && p[n])
        ++n;
    return std::string(p, n);
}

bool VariantEx::GetAsBool() const
{
    if (GetType() != kVariantString)
        return Variant::GetAsBool();
    std::string text = Text();
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text == "true";
}
int8_t VariantEx::GetAsInt8() const
{
    return GetType() == kVariantString ? static_cast<int8_t>(std::strtol(Text().c_str(), nullptr, 10)) : Variant::GetAsInt8();
}
uint8_t VariantEx::GetAsUInt8() const
{
    return GetType() == kVariantString ? static_cast<uint8_t>(std::strtol(Text().c_str(), nullptr, 10)) : Variant::GetAsUInt8();
}
int16_t VariantEx::GetAsInt16() const
{
    return GetType() == kVariantString ? static_cast<int16_t>(std::strtol(Text().c_str(), nullptr, 10)) : Variant::GetAsInt16();
}
uint16_t VariantEx::GetAsUInt16() const
{
    return GetType() == kVariantString ? static_cast<uint16_t>(std::strtol(Text().c_str(), nullptr, 10)) : Variant::GetAsUInt16();
}
int32_t VariantEx::GetAsInt32() const
{
    return GetType() == kVariantString ? static_cast<int32_t>(std::strtol(Text().c_str(), nullptr, 10)) : Variant::GetAsInt32();
}
uint32_t VariantEx::GetAsUInt32() const
{
    return GetType() == kVariantString ? static_cast<uint32_t>(GetAsInt64()) : Variant::GetAsUInt32();
}
int64_t VariantEx::GetAsInt64() const
{
    return GetType() == kVariantString ? static_cast<int64_t>(std::strtoull(Text().c_str(), nullptr, 10)) : Variant::GetAsInt64();
}
uint64_t VariantEx::GetAsUInt64() const
{
    return GetType() == kVariantString ? std::strtoull(Text().c_str(), nullptr, 10) : Variant::GetAsUInt64();
}
float VariantEx::GetAsFloat() const
{
    return GetType() == kVariantString ? static_cast<float>(std::atof(Text().c_str())) : Variant::GetAsFloat();
}
double VariantEx::GetAsDouble() const
{
    return GetType() == kVariantString ? std::atof(Text().c_str()) : Variant::GetAsDouble();
}

String VariantEx::ToString() const
{
    uint64_t bits;
    std::memcpy(&bits, Storage(), 8);
    switch (GetType()) {
    case kVariantEmpty: return String("<empty>");
    case kVariantBool: return String(GetAsInt32() ? "true" : "false");
    case kVariantInt8:
    case kVariantInt16:
    case kVariantInt32: return String::Format("%d", Variant::GetAsInt32());
    case kVariantUInt8:
    case kVariantUInt16:
    case kVariantUInt32: return String::Format("%u", Variant::GetAsUInt32());
    case kVariantFloat: return String::Format("%f", static_cast<double>(Variant::GetAsFloat()));
    case kVariantDouble: return String::Format("%lf", Variant::GetAsDouble());
    case kVariantInt64: return String::Format("%lld", static_cast<long long>(Variant::GetAsInt64()));
    case kVariantUInt64:
    case kVariantPointer:
    case kVariantConstPointer:
    case kVariantData: return String::Format("%llX", static_cast<unsigned long long>(bits));
    case kVariantString: return String(Text().c_str());
    case kVariantList: return DumpToString(0);
    default: NX_JASSERTFALSE; return String();
    }
}

String VariantEx::DumpToString(unsigned level) const
{
    if (GetType() != kVariantList)
        return ToString();
    Array<VariantEx> elements;
    GetList(elements);
    if (elements.GetCount() == 0)
        return String("<empty array>");
    String text = String::Format("array(%u):", elements.GetCount());
    for (uint32_t i = 0; i < elements.GetCount(); ++i) {
        text.Append('\n');
        text.Append(String(std::string(2 * (level + 1), ' ').c_str()));
        text.Append(String::Format("[%u] ", i));
        text.Append(elements.GetAt(i)->DumpToString(level + 1));
    }
    return text;
}

String VariantEx::ToXmlString() const
{
    return String(EscapeXml(ToString().Narrow()).c_str());
}

void VariantEx::SetString(const String& text)
{
    Clear();
    const RCPtr<LIBuffer>& source = text.GetBufferObject();
    mDataBuffer = source->CreateResizedCopy(source->GetLength(), 0);
    unsigned char storage[8] = {};
    void* address = mDataBuffer->GetData();
    std::memcpy(storage, &address, sizeof address);
    SetRaw(kVariantString, mDataBuffer->GetLength(), storage);
}

int32_t VariantEx::SetData(const RCPtr<LIBuffer>& buffer)
{
    Clear();
    if (!buffer)
        return 0;
    RCPtr<LRefCountedObject> copy = buffer->CreateCopy();
    mDataBuffer = RCPtr<LIBuffer>(copy);
    unsigned char storage[8] = {};
    void* address = mDataBuffer->GetData();
    std::memcpy(storage, &address, sizeof address);
    SetRaw(kVariantData, buffer->GetLength(), storage);
    return kVariantData;
}

const RCPtr<LIBuffer>& VariantEx::GetBuffer() const
{
    if (GetType() != kVariantData && GetType() != kVariantString)
        NX_THROW(std::runtime_error, "");
    return mDataBuffer;
}

int32_t VariantEx::ResizeData(uint32_t length)
{
    if (GetType() == kVariantData && mDataBuffer) {
        mDataBuffer->SetLength(length);
        unsigned char storage[8] = {};
        void* address = mDataBuffer->GetData();
        std::memcpy(storage, &address, sizeof address);
        SetRaw(kVariantData, length, storage);
    }
    return GetType();
}

bool VariantEx::Less(const VariantEx& other) const
{
    if (GetType() != other.GetType()) {
        if (GetType() == kVariantEmpty || other.GetType() == kVariantEmpty)
            return GetType() < other.GetType();
        return GetAsDouble() < other.GetAsDouble();
    }
    if (GetType() == kVariantString)
        return std::strcmp(Text().c_str(), other.Text().c_str()) < 0;
    return static_cast<const Variant&>(*this) < static_cast<const Variant&>(other);
}

int VariantEx::Compare(const VariantEx& other) const
{
    if (Less(other))
        return -1;
    if (other.Less(*this))
        return 1;
    return 0;
}

NXRESULT VariantEx::GetList(Array<Variant>& out) const
{
    out.RemoveAll();
    if (GetType() == kVariantEmpty)
        return NX_OK;
    if (GetType() != kVariantList) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    out.SetCount(GetListCount());
    for (uint32_t i = 0; i < out.GetCount(); ++i)
        GetListElement(i, *out.GetAt(i));
    return NX_OK;
}

NXRESULT VariantEx::GetList(Array<VariantEx>& out) const
{
    out.RemoveAll();
    if (GetType() == kVariantEmpty)
        return NX_OK;
    if (GetType() != kVariantList) {
        NX_JASSERTFALSE;
        return NX_E_INVALIDARG;
    }
    out.SetCount(GetListCount());
    for (uint32_t i = 0; i < out.GetCount(); ++i)
        GetListElement(i, *out.GetAt(i));
    return NX_OK;
}

int32_t VariantEx::SetList(const Array<VariantEx>& elements)
{
    std::vector<const Variant*> addresses;
    for (uint32_t i = 0; i < elements.GetCount(); ++i)
        addresses.push_back(elements.GetAt(i));
    return Variant::SetList(addresses.data(), static_cast<uint32_t>(addresses.size()));
}

NXRESULT VariantEx::ReadElement(const void* element, uint32_t available)
{
    if (available < kListElementHeaderBytes)
        return NX_E_FAIL;
    uint32_t header[3];
    std::memcpy(header, element, sizeof header);
    if (available < header[0] || header[0] < kListElementHeaderBytes)
        return NX_E_FAIL;
    int32_t code = static_cast<int32_t>(header[2]);
    if (header[1] == static_cast<uint32_t>(kListKindDeviceControl)) {
        code = MapDeviceControlType(code);
        if (code < 0)
            return NX_E_FAIL;
    } else if (header[1] != static_cast<uint32_t>(kListKindVariant) || code > kVariantList || code < 0) {
        return NX_E_FAIL;
    }
    if (header[0] == kListElementHeaderBytes) {
        if (code == kVariantEmpty) {
            Clear();
            return NX_OK;
        }
        if (code == kVariantList) {
            Clear();
            Variant::SetList(nullptr, 0);
            return NX_OK;
        }
        return NX_E_FAIL;
    }
    if (code != kVariantEmpty &&
        SetFromBytes(code, static_cast<const char*>(element) + kListElementHeaderBytes, header[0] - kListElementHeaderBytes) == code)
        return NX_OK;
    return NX_E_FAIL;
}

NXRESULT VariantEx::WriteElement(void* destination, uint32_t room) const
{
    uint32_t size = 0;
    const void* data = Variant::GetData(size);
    if (((GetType() == kVariantPointer || GetType() == kVariantConstPointer) && !data) || !destination ||
        room < size + kListElementHeaderBytes)
        return NX_E_FAIL;
    const uint32_t header[3] = {size + kListElementHeaderBytes, static_cast<uint32_t>(kListKindVariant),
        static_cast<uint32_t>(GetType())};
    std::memcpy(destination, header, sizeof header);
    if (size)
        std::memcpy(static_cast<char*>(destination) + kListElementHeaderBytes, data, size);
    return static_cast<NXRESULT>(size + kListElementHeaderBytes);
}

NXRESULT VariantEx::WriteToBuffer(RCPtr<LIBuffer>& buffer, uint32_t offset) const
{
    uint32_t size = 0;
    Variant::GetData(size);
    uint32_t needed = offset + size + kListElementHeaderBytes;
    if (!buffer)
        LBufferT<1u, 0u, 8u, char*, &GetSystemAllocator>::Create(buffer, needed, 0, true);
    else if (buffer->GetLength() < needed)
        buffer->SetLength(needed);
    else
        needed = buffer->GetLength();
    void* destination = buffer->GetLength() > offset ? buffer->GetElementPtr<char>(offset) : nullptr;
    if (!destination)
        NX_JASSERTFALSE;
    return WriteElement(destination, needed - offset);
}

} // namespace NX
