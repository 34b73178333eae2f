#pragma once
// Growable byte buffers. A BufferT sizes its block to the length rounded up to
// G bytes and keeps a larger block on shrinking while no more than the
// threshold is spare. An LBufferT adds the reference count and copy on write;
// it is the shared storage behind strings. No locks: one thread at a time, and
// a shared LBufferT is never written (writers copy first).

#include "Debug/Assert.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Allocator.h"

#include <cstdint>
#include <cstring>

namespace NX {

class IBuffer {
public:
    virtual uint32_t GetLength() const = 0;
    virtual uint32_t Allocate(uint32_t length) = 0;
    virtual uint32_t SetLength(uint32_t length) = 0;
    virtual NXRESULT Fill(int value, uint32_t offset, int32_t count) = 0;
    virtual NXRESULT Fill16(unsigned short value, uint32_t offset, int32_t count) = 0;
    virtual uint32_t GetCapacity() const = 0;
    virtual void* GetData() const = 0;

    template <class T>
    T* GetElementPtr(uint32_t offset)
    {
        if (static_cast<uint64_t>(GetLength()) < static_cast<uint64_t>(offset) + sizeof(T)) {
            NX_JASSERTFALSE;
            return nullptr;
        }
        return reinterpret_cast<T*>(static_cast<char*>(GetData()) + offset);
    }
    template <class T>
    const T* GetElementPtr(uint32_t offset) const
    {
        if (static_cast<uint64_t>(GetLength()) < static_cast<uint64_t>(offset) + sizeof(T)) {
            NX_JASSERTFALSE;
            return nullptr;
        }
        return reinterpret_cast<const T*>(static_cast<const char*>(GetData()) + offset);
    }

protected:
    ~IBuffer() = default;
};

template <uint32_t G, uint32_t S, uint32_t A, class P, AllocatorGetter alloc>
class BufferT : public virtual IBuffer {
    static_assert(G >= 1, "granularity must be at least one byte");

public:
    BufferT() = default;
    BufferT(const BufferT&) = delete;
    BufferT& operator=(const BufferT&) = delete;
    virtual ~BufferT()
    {
        if (mStorage)
            alloc().Free(mStorage);
    }

    static constexpr uint32_t kThreshold = S != 0 ? S : G - 1;

    uint32_t GetLength() const override { return mLength; }
    uint32_t GetCapacity() const override { return mCapacity; }
    void* GetData() const override { return const_cast<void*>(static_cast<const void*>(mData)); }
    P Data() const { return mData; }

    uint32_t Allocate(uint32_t length) override
    {
        if (length == 0) {
            if (mCapacity == 0)
                return mLength;
            mLength = 0;
            mData = nullptr;
            alloc().Free(mStorage);
            mStorage = nullptr;
            mCapacity = 0;
            return 0;
        }
        const uint32_t size = RoundUp(length) + (A > 8 ? A - 1 : 0);
        if (size != mCapacity) {
            if (mStorage)
                alloc().Free(mStorage);
            mCapacity = size;
            mStorage = alloc().Malloc(size);
            mData = reinterpret_cast<P>(Align(mStorage));
        }
        mLength = length;
        return length;
    }

    uint32_t SetLength(uint32_t length) override
    {
        if (mCapacity == 0)
            return Allocate(length);
        const uint64_t needed = static_cast<uint64_t>(length) + (A > 8 ? A - 1 : 0);
        if (mCapacity < needed || mCapacity - needed > kThreshold) {
            const uint32_t newCapacity = RoundUp(static_cast<uint32_t>(needed));
            const std::size_t oldOffset = mStorage ? static_cast<std::size_t>(
                reinterpret_cast<char*>(mData) - static_cast<char*>(mStorage)) : 0;
            void* block = alloc().Realloc(mStorage, newCapacity);
            mStorage = block;
            mCapacity = block ? newCapacity : 0;
            if (!block) {
                mData = nullptr;
                mLength = 0;
                return length == 0 ? 0 : 0;
            }
            if constexpr (A > 8) {
                const std::size_t newOffset = static_cast<std::size_t>(
                    reinterpret_cast<char*>(Align(block)) - static_cast<char*>(block));
                if (newOffset != oldOffset) {
                    const uint32_t keep = mLength < length ? mLength : length;
                    std::memmove(static_cast<char*>(block) + newOffset, static_cast<char*>(block) + oldOffset, keep);
                }
                mData = reinterpret_cast<P>(static_cast<char*>(block) + newOffset);
            } else {
                (void)oldOffset;
                mData = reinterpret_cast<P>(block);
            }
        }
        mLength = length;
        return length;
    }

    NXRESULT Fill(int value, uint32_t offset, int32_t count) override
    {
        const uint32_t length = GetLength();
        uint32_t n;
        if (count < 0) {
            if (length < offset) {
                NX_JASSERTFALSE;
                return NX_E_INVALIDARG;
            }
            n = length - offset;
        } else {
            n = static_cast<uint32_t>(count);
            if (static_cast<uint64_t>(offset) + n > length) {
                NX_JASSERTFALSE;
                return NX_E_INVALIDARG;
            }
        }
        if (n == 0)
            return NX_OK;
        std::memset(GetElementPtr<char>(offset), value, n);
        return NX_OK;
    }

    NXRESULT Fill16(unsigned short value, uint32_t offset, int32_t count) override
    {
        const uint32_t length = GetLength();
        uint32_t units;
        if (count < 0) {
            if (length < offset) {
                NX_JASSERTFALSE;
                return NX_E_INVALIDARG;
            }
            const uint32_t rest = length - offset;
            if (rest & 1u)
                NX_JASSERTFALSE;
            units = rest / 2;
        } else {
            units = static_cast<uint32_t>(count);
            if (static_cast<uint64_t>(offset) + 2ull * units > length) {
                NX_JASSERTFALSE;
                return NX_E_INVALIDARG;
            }
        }
        if (units == 0)
            return NX_OK;
        char* out = GetElementPtr<char>(offset);
        for (uint32_t i = 0; i < units; ++i)
            std::memcpy(out + 2 * i, &value, 2);
        return NX_OK;
    }

private:
    static uint32_t RoundUp(uint32_t n) { return ((n + G - 1) / G) * G; }
    static void* Align(void* block)
    {
        if constexpr (A > 8) {
            const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
            return reinterpret_cast<void*>((address + A - 1) / A * A);
        } else {
            return block;
        }
    }

    P mData = nullptr;
    uint32_t mLength = 0;
    void* mStorage = nullptr;
    uint32_t mCapacity = 0;
};

// A buffer that can be shared through RCPtr and copied on write.
class LIBuffer : public virtual IBuffer, public virtual LRefCountedObject {
public:
    RCPtr<LRefCountedObject> CreateCopy() const override = 0;
    virtual RCPtr<LIBuffer> CreateResizedCopy(uint32_t length, uint32_t offset) const = 0;
};

template <uint32_t G, uint32_t S, uint32_t A, class P, AllocatorGetter alloc>
class LBufferT : public BufferT<G, S, A, P, alloc>, public LIBuffer {
public:
    using Buffer = BufferT<G, S, A, P, alloc>;

    static RCPtr<LIBuffer>& Create(RCPtr<LIBuffer>& out, uint32_t length, uint32_t capacity, bool zeroFill)
    {
        auto* buffer = new LBufferT();
        if (length < capacity)
            buffer->Buffer::Allocate(capacity);
        buffer->Buffer::SetLength(length);
        if (length != 0 && zeroFill && buffer->Buffer::GetData())
            std::memset(buffer->Buffer::GetData(), 0, length);
        out = buffer;
        return out;
    }

    RCPtr<LRefCountedObject> CreateCopy() const override
    {
        RCPtr<LIBuffer> copy;
        Create(copy, this->Buffer::GetLength(), 0, true);
        if (this->Buffer::GetLength() != 0)
            std::memcpy(copy->GetData(), this->Buffer::GetData(), this->Buffer::GetLength());
        return RCPtr<LRefCountedObject>(copy);
    }

    RCPtr<LIBuffer> CreateResizedCopy(uint32_t length, uint32_t offset) const override
    {
        RCPtr<LIBuffer> copy;
        Create(copy, length, 0, true);
        const uint32_t sourceLength = this->Buffer::GetLength();
        if (offset < sourceLength) {
            const uint32_t n = std::min(sourceLength - offset, length);
            if (n != 0)
                std::memcpy(copy->GetData(), static_cast<const char*>(this->Buffer::GetData()) + offset, n);
        }
        return copy;
    }

    uint32_t GetLength() const override { return Buffer::GetLength(); }
    uint32_t Allocate(uint32_t length) override { return Buffer::Allocate(length); }
    uint32_t SetLength(uint32_t length) override { return Buffer::SetLength(length); }
    NXRESULT Fill(int value, uint32_t offset, int32_t count) override { return Buffer::Fill(value, offset, count); }
    NXRESULT Fill16(unsigned short value, uint32_t offset, int32_t count) override
    {
        return Buffer::Fill16(value, offset, count);
    }
    uint32_t GetCapacity() const override { return Buffer::GetCapacity(); }
    void* GetData() const override { return Buffer::GetData(); }

private:
    LBufferT() = default;
};

// The characters of every string.
using LStringBuffer = LBufferT<1u, 128u, 8u, char*, &GetSystemAllocator>;

} // namespace NX
