#pragma once
// Tagged values of the device parameter model: empty, bool, 8- to 64-bit
// integers, float, double, outside memory, owned bytes, text or a packed list
// of further values, converting to any scalar on request. The packed list is
// the block in which lists of values cross to the device-control library.
// No lock: one thread at a time.

#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/StringT.h"

#include <cstdint>

namespace NX {

enum VariantType : int32_t {
    kVariantEmpty = 0,
    kVariantBool = 1,
    kVariantInt8 = 2,
    kVariantUInt8 = 3,
    kVariantInt16 = 4,
    kVariantUInt16 = 5,
    kVariantInt32 = 6,
    kVariantUInt32 = 7,
    kVariantFloat = 8,
    kVariantDouble = 9,
    kVariantInt64 = 10,
    kVariantUInt64 = 11,
    kVariantPointer = 12,
    kVariantConstPointer = 13,
    kVariantData = 14,
    kVariantString = 15,
    kVariantList = 16,
};

// Packed list element header: total size (header included), kind, type code.
inline constexpr uint32_t kListElementHeaderBytes = 12;
inline constexpr int32_t kListKindDeviceControl = 0;
inline constexpr int32_t kListKindVariant = 1;

class Variant {
public:
    Variant() = default;
    Variant(const Variant& other) { Assign(other); }
    Variant& operator=(const Variant& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    virtual ~Variant();

    virtual bool GetAsBool() const;
    virtual int8_t GetAsInt8() const;
    virtual int16_t GetAsInt16() const;
    virtual int32_t GetAsInt32() const;
    virtual int64_t GetAsInt64() const;
    virtual uint8_t GetAsUInt8() const;
    virtual uint16_t GetAsUInt16() const;
    virtual uint32_t GetAsUInt32() const;
    virtual uint64_t GetAsUInt64() const;
    virtual float GetAsFloat() const;
    virtual double GetAsDouble() const;
    virtual const void* GetData(uint32_t& size) const;
    virtual void* GetData(uint32_t& size);
    virtual const char* GetString() const;
    virtual void* AllocateMemory(uint32_t size);
    virtual void FreeMemory(void* block);

    void Clear();
    void Assign(const Variant& source);

    void SetBool(bool value) { SetScalar(kVariantBool, &value, 1); }
    void SetInt8(int8_t value) { SetScalar(kVariantInt8, &value, 1); }
    void SetUInt8(uint8_t value) { SetScalar(kVariantUInt8, &value, 1); }
    void SetInt16(int16_t value) { SetScalar(kVariantInt16, &value, 2); }
    void SetUInt16(uint16_t value) { SetScalar(kVariantUInt16, &value, 2); }
    void SetInt32(int32_t value) { SetScalar(kVariantInt32, &value, 4); }
    void SetUInt32(uint32_t value) { SetScalar(kVariantUInt32, &value, 4); }
    void SetFloat(float value) { SetScalar(kVariantFloat, &value, 4); }
    void SetDouble(double value) { SetScalar(kVariantDouble, &value, 8); }
    void SetInt64(int64_t value) { SetScalar(kVariantInt64, &value, 8); }
    void SetUInt64(uint64_t value) { SetScalar(kVariantUInt64, &value, 8); }
    void SetPointer(void* data, uint32_t size);
    void SetConstPointer(const void* data, uint32_t size);
    void SetData(const void* bytes, uint32_t length);
    void SetString(const char* text);
    int32_t SetFromBytes(int32_t type, const void* bytes, uint32_t length);
    int32_t SetList(const Variant* const* elements, uint32_t count);

    uint32_t GetListCount() const;
    int GetListElement(uint32_t index, Variant& out) const;
    bool IsNegative() const;

    int32_t GetType() const { return mType; }
    uint32_t GetSize() const { return mSize; }
    bool IsOwned() const { return mType > kVariantConstPointer; }

    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator<(const Variant& a, const Variant& b);

    static uint32_t NaturalWidth(int32_t type);
    // Maps a device-control type code to a variant code; -1 when not accepted.
    static int32_t MapDeviceControlType(int32_t code);

protected:
    void* DataAddress() const;
    void SetDataAddress(void* address);
    void SetScalar(int32_t type, const void* bytes, uint32_t width);
    // Takes over already-owned data (VariantEx assignment).
    void SetRaw(int32_t type, uint32_t size, const unsigned char* storage);
    const unsigned char* Storage() const { return mStorage; }

private:
    bool IsNegativeQuiet() const
    {
        return (mType == kVariantInt8 || mType == kVariantInt16 || mType == kVariantInt32 || mType == kVariantInt64 ||
                   mType == kVariantFloat || mType == kVariantDouble) && IsNegative();
    }
    int64_t ReadSignedAtData(uint32_t width) const;
    uint64_t ReadUnsignedAtData(uint32_t width) const;
    uint64_t StorageBits() const;

    alignas(8) unsigned char mStorage[8] = {};
    uint32_t mSize = 0;
    int32_t mType = kVariantEmpty;
};

// A variant with text forms and parsing whose owned bytes live in a shared,
// reference-counted buffer: assignment shares the buffer.
class VariantEx : public Variant, public IStringable {
public:
    VariantEx() = default;
    VariantEx(const Variant& other) : Variant() { Assign(other); }
    VariantEx(const VariantEx& other) : Variant(), IStringable() { Assign(other); }
    VariantEx& operator=(const VariantEx& other);
    ~VariantEx() override;

    bool GetAsBool() const override;
    int8_t GetAsInt8() const override;
    int16_t GetAsInt16() const override;
    int32_t GetAsInt32() const override;
    int64_t GetAsInt64() const override;
    uint8_t GetAsUInt8() const override;
    uint16_t GetAsUInt16() const override;
    uint32_t GetAsUInt32() const override;
    uint64_t GetAsUInt64() const override;
    float GetAsFloat() const override;
    double GetAsDouble() const override;
    void* AllocateMemory(uint32_t size) override;
    void FreeMemory(void* block) override;

    String ToString() const override;
    virtual String DumpToString(unsigned level) const;
    String ToXmlString() const;

    using Variant::SetString;
    void SetString(const String& text);
    using Variant::SetData;
    int32_t SetData(const RCPtr<LIBuffer>& buffer);
    const RCPtr<LIBuffer>& GetBuffer() const;
    int32_t ResizeData(uint32_t length);

    bool Less(const VariantEx& other) const;
    int Compare(const VariantEx& other) const;

    NXRESULT GetList(Array<Variant>& out) const;
    NXRESULT GetList(Array<VariantEx>& out) const;
    using Variant::SetList;
    int32_t SetList(const Array<VariantEx>& elements);

    NXRESULT ReadElement(const void* element, uint32_t available);
    NXRESULT WriteElement(void* destination, uint32_t room) const;
    NXRESULT WriteToBuffer(RCPtr<LIBuffer>& buffer, uint32_t offset) const;

private:
    std::string Text() const;
    RCPtr<LIBuffer> mDataBuffer;
};

inline int32_t SetList(const Array<VariantEx>& elements, VariantEx& target) { return target.SetList(elements); }

} // namespace NX
