#pragma once
// Arrays of plain values kept in a BufferT and moved with raw memory copies;
// ArrayBufferM keeps up to N elements inside the object so short arrays (the
// three bytes of a channel MIDI message) never touch the heap.

#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/IArray.h"

#include <cstring>
#include <type_traits>

namespace NX {

template <class T, uint32_t G, uint32_t S, bool ZeroFill, uint32_t A, AllocatorGetter alloc>
class ArrayBuffer : public IArray<T> {
    static_assert(std::is_trivially_copyable_v<T>, "ArrayBuffer holds plain values only");

public:
    using Store = BufferT<G * sizeof(T), S * sizeof(T), A, T*, alloc>;

    ArrayBuffer() = default;
    ArrayBuffer(const ArrayBuffer& other) : IArray<T>() { this->AppendArray(other); }
    ArrayBuffer& operator=(const ArrayBuffer& other)
    {
        if (this != &other)
            this->Assign(other);
        return *this;
    }
    ~ArrayBuffer() override = default;

    uint32_t GetCount() const override { return mStore.GetLength() / sizeof(T); }

    NXRESULT Insert(uint32_t index, const T& element) override
    {
        const T copy = element; // element may live inside this array
        const NXRESULT result = InsertEmpty(index, 1);
        if (NX_FAILED(result))
            return result;
        std::memcpy(GetData() + index, &copy, sizeof(T));
        return result;
    }

    NXRESULT RemoveAt(uint32_t index, T& out) override
    {
        if (index >= GetCount())
            return NX_E_INVALIDARG;
        std::memcpy(&out, GetData() + index, sizeof(T));
        return RemoveRange(index, 1);
    }

    NXRESULT SetCount(uint32_t count) override
    {
        const uint32_t old = GetCount();
        const NXRESULT result = SetStorageCount(count);
        if (NX_SUCCEEDED(result) && count > old && ZeroFill)
            FillBytes(0, old * sizeof(T), -1);
        return result;
    }

    NXRESULT InsertEmpty(uint32_t index, uint32_t n) override
    {
        const uint32_t count = GetCount();
        if (n == 0)
            return static_cast<NXRESULT>(count);
        if (index > count) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        if (index == count)
            return SetCount(count + n);
        const NXRESULT result = SetStorageCount(count + n);
        if (NX_FAILED(result)) {
            NX_JASSERTFALSE;
            return result;
        }
        T* data = GetData();
        std::memmove(data + index + n, data + index, (count - index) * sizeof(T));
        FillBytes(0, index * sizeof(T), static_cast<int32_t>(n * sizeof(T)));
        return static_cast<NXRESULT>(count + n);
    }

    NXRESULT RemoveRange(uint32_t index, uint32_t n) override
    {
        const uint32_t count = GetCount();
        if (n == 0)
            return static_cast<NXRESULT>(count);
        if (static_cast<uint64_t>(index) + n > count) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        T* data = GetData();
        if (index + n < count)
            std::memmove(data + index, data + index + n, (count - index - n) * sizeof(T));
        return SetStorageCount(count - n);
    }

    T* GetData() override { return mStore.Data(); }
    const T* GetData() const override { return mStore.Data(); }

    // Sets the number of stored elements without initialising new ones.
    virtual NXRESULT SetStorageCount(uint32_t n)
    {
        mStore.SetLength(n * sizeof(T));
        return static_cast<NXRESULT>(GetCount());
    }

    uint32_t GetCapacityBytes() const { return mStore.GetCapacity(); }

protected:
    // Byte fills used to zero new elements; ArrayBufferM redirects them to its
    // inline store.
    virtual NXRESULT FillBytes(int value, uint32_t offset, int32_t count) { return mStore.Fill(value, offset, count); }
    virtual NXRESULT FillWords(unsigned short value, uint32_t offset, int32_t count)
    {
        return mStore.Fill16(value, offset, count);
    }

    Store mStore;
};

template <class T, uint32_t N, uint32_t G, uint32_t S, bool ZeroFill, uint32_t A, AllocatorGetter alloc>
class ArrayBufferM : public ArrayBuffer<T, G, S, ZeroFill, A, alloc> {
    using Base = ArrayBuffer<T, G, S, ZeroFill, A, alloc>;

public:
    ArrayBufferM() = default;
    ArrayBufferM(const ArrayBufferM& other) : Base() { this->AppendArray(other); }
    ArrayBufferM& operator=(const ArrayBufferM& other)
    {
        if (this != &other)
            this->Assign(other);
        return *this;
    }

    uint32_t GetCount() const override
    {
        if (mInlineCount != 0) {
            NX_JASSERT(mInlineCount <= N);
            return mInlineCount;
        }
        const uint32_t stored = this->mStore.GetLength() / sizeof(T);
        NX_JASSERT(stored == 0 || stored > N);
        return stored;
    }

    T* GetData() override { return GetCount() <= N ? mInline : this->mStore.Data(); }
    const T* GetData() const override { return GetCount() <= N ? mInline : this->mStore.Data(); }

    NXRESULT SetStorageCount(uint32_t n) override
    {
        const uint32_t k = GetCount();
        if (k > N && n <= N) {
            std::memcpy(mInline, this->mStore.Data(), n * sizeof(T));
            mInlineCount = n;
            this->mStore.Allocate(0);
            return static_cast<NXRESULT>(n);
        }
        if (k <= N && n > N) {
            this->mStore.Allocate(n * sizeof(T));
            std::memcpy(this->mStore.Data(), mInline, k * sizeof(T));
            mInlineCount = 0;
            return static_cast<NXRESULT>(n);
        }
        if (k <= N && n <= N) {
            mInlineCount = n;
            return static_cast<NXRESULT>(n);
        }
        this->mStore.SetLength(n * sizeof(T));
        NX_JASSERT(mInlineCount == 0);
        return static_cast<NXRESULT>(n);
    }

    virtual NXRESULT Fill(int value, uint32_t offset, int32_t length) { return FillBytes(value, offset, length); }
    virtual NXRESULT Fill16(unsigned short value, uint32_t offset, int32_t units) { return FillWords(value, offset, units); }

protected:
    NXRESULT FillBytes(int value, uint32_t offset, int32_t length) override
    {
        if (GetCount() > N)
            return Base::FillBytes(value, offset, length);
        const uint32_t limit = GetCount() * sizeof(T);
        uint32_t n;
        if (length < 0) {
            if (offset > limit) {
                NX_JASSERTFALSE;
                return NX_E_INVALIDARG;
            }
            n = limit - offset;
        } else {
            n = static_cast<uint32_t>(length);
        }
        if (static_cast<uint64_t>(offset) + n > limit) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        std::memset(reinterpret_cast<char*>(mInline) + offset, value, n);
        return NX_OK;
    }
    NXRESULT FillWords(unsigned short value, uint32_t offset, int32_t units) override
    {
        if (GetCount() > N)
            return Base::FillWords(value, offset, units);
        const uint32_t limit = GetCount() * sizeof(T);
        uint32_t n;
        if (units < 0) {
            if (offset > limit) {
                NX_JASSERTFALSE;
                return NX_E_INVALIDARG;
            }
            const uint32_t bytes = limit - offset;
            if (bytes & 1u)
                NX_JASSERTFALSE;
            n = bytes / 2;
        } else {
            n = static_cast<uint32_t>(units);
        }
        if (static_cast<uint64_t>(offset) + 2ull * n > limit) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(reinterpret_cast<char*>(mInline) + offset + 2 * i, &value, 2);
        return NX_OK;
    }

private:
    uint32_t mInlineCount = 0;
    T mInline[N] = {};
};

// The bytes of a MIDI message: up to three stay inside the object.
using MidiMessageBytes = ArrayBufferM<signed char, 3u, 1u, 0u, true, 8u, &GetSystemAllocator>;

} // namespace NX
