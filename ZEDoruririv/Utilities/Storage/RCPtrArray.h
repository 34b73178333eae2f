#pragma once
// Ordered lists of counted references. One store of raw object pointers, each
// non-null slot owning one reference, seen through two views: RCPtrArray
// (modifiable objects) and its base ConstRCPtrArray (read-only objects).
// A slot is handed out as a reference to an RCPtr / ConstRCPtr, which are a
// single pointer each. No lock: the owner guards both views together.

#include "Utilities/Storage/Buffer.h"
#include "Utilities/Storage/IArray.h"
#include "Utilities/Storage/Wrapper.h"

#include <cstring>
#include <utility>

namespace NX {

template <class T, uint32_t G, uint32_t S>
class ConstRCPtrArray : public IArray<ConstRCPtr<T>> {
    static_assert(sizeof(RCPtr<T>) == sizeof(T*), "a slot must be one pointer");

public:
    using Element = ConstRCPtr<T>;
    using Store = BufferT<G * sizeof(T*), S * sizeof(T*), 8u, T**, &GetSystemAllocator>;

    explicit ConstRCPtrArray(uint32_t count = 0, uint32_t capacity = 0)
    {
        if (count < capacity)
            mStore.Allocate(capacity * sizeof(T*));
        mStore.SetLength(count * sizeof(T*));
        if (count)
            std::memset(mStore.Data(), 0, count * sizeof(T*));
    }
    ConstRCPtrArray(const ConstRCPtrArray& other) : IArray<Element>() { this->Append(other); }
    ConstRCPtrArray& operator=(const ConstRCPtrArray& other)
    {
        ConstSetCount(0);
        this->Append(other);
        return *this;
    }
    ~ConstRCPtrArray() override { ConstSetCount(0); }

    uint32_t GetCount() const override { return mStore.GetLength() / sizeof(T*); }
    const Element* GetAt(uint32_t index) const override { return ConstSlots() + index; }
    Element* GetAt(uint32_t index) override { return ConstSlots() + index; }
    Element* GetData() override { return mStore.Data() ? ConstSlots() : nullptr; }
    const Element* GetData() const override { return mStore.Data() ? ConstSlots() : nullptr; }

    NXRESULT Swap(uint32_t a, uint32_t b) override
    {
        const uint32_t count = GetCount();
        if (a >= count || b >= count)
            return NX_E_INVALIDARG;
        T** raw = mStore.Data();
        std::swap(raw[a], raw[b]);
        return NX_OK;
    }

    NXRESULT Insert(uint32_t index, const Element& value) override { return InsertObject(index, value.Get()); }

    NXRESULT RemoveAt(uint32_t index, Element& out) override
    {
        if (index >= GetCount())
            NX_THROW(std::out_of_range, "");
        out = nullptr;
        T** raw = mStore.Data();
        out.Attach(raw[index]);
        raw[index] = nullptr;
        RemoveSlots(index, 1);
        return static_cast<NXRESULT>(GetCount());
    }

    NXRESULT RemoveLast(Element& out) override
    {
        out = EmptyRCPtr<const T>();
        const uint32_t count = GetCount();
        if (count == 0) {
            NX_JASSERTFALSE;
            return NX_E_FAIL;
        }
        T** raw = mStore.Data();
        out.Attach(raw[count - 1]);
        raw[count - 1] = nullptr;
        return ConstSetCount(count - 1);
    }

    NXRESULT SetCount(uint32_t count) override { return ConstSetCount(count); }
    NXRESULT InsertEmpty(uint32_t index, uint32_t n) override { return ConstInsertEmpty(index, n); }
    NXRESULT RemoveRange(uint32_t index, uint32_t n) override { return ConstRemoveRange(index, n); }

    // Closes a gap without releasing anything.
    NXRESULT RemoveSlots(uint32_t index, uint32_t n)
    {
        const uint32_t count = GetCount();
        if (n == 0)
            return static_cast<NXRESULT>(count);
        if (static_cast<uint64_t>(index) + n > count) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        T** raw = mStore.Data();
        std::memmove(raw + index, raw + index + n, (count - index - n) * sizeof(T*));
        mStore.SetLength((count - n) * sizeof(T*));
        return static_cast<NXRESULT>(count - n);
    }

    uint32_t GetCapacityBytes() const { return mStore.GetCapacity(); }

protected:
    Element* ConstSlots() { return reinterpret_cast<Element*>(mStore.Data()); }
    const Element* ConstSlots() const { return reinterpret_cast<const Element*>(mStore.Data()); }
    RCPtr<T>* ModSlots() { return reinterpret_cast<RCPtr<T>*>(mStore.Data()); }
    const RCPtr<T>* ModSlots() const { return reinterpret_cast<const RCPtr<T>*>(mStore.Data()); }

    NXRESULT InsertObject(uint32_t index, const T* object)
    {
        const NXRESULT result = ConstInsertEmpty(index, 1);
        if (NX_FAILED(result))
            return result;
        // Ordinary RCPtr assignment: one reference, and a locked object is
        // unshared into a private copy.
        ModSlots()[index] = const_cast<T*>(object);
        return static_cast<NXRESULT>(index);
    }

    NXRESULT ConstSetCount(uint32_t n)
    {
        const uint32_t count = GetCount();
        if (n < count)
            return ConstRemoveRange(n, count - n);
        if (n == count)
            return static_cast<NXRESULT>(n);
        mStore.SetLength(n * sizeof(T*));
        std::memset(mStore.Data() + count, 0, (n - count) * sizeof(T*));
        return static_cast<NXRESULT>(n);
    }

    NXRESULT ConstInsertEmpty(uint32_t index, uint32_t n)
    {
        const uint32_t count = GetCount();
        if (n == 0)
            return static_cast<NXRESULT>(count);
        if (index > count) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        if (index == count)
            return ConstSetCount(count + n);
        mStore.SetLength((count + n) * sizeof(T*));
        T** raw = mStore.Data();
        std::memmove(raw + index + n, raw + index, (count - index) * sizeof(T*));
        std::memset(raw + index, 0, n * sizeof(T*));
        return static_cast<NXRESULT>(count + n);
    }

    // Removes one element at a time; each is released when the next is taken.
    NXRESULT ConstRemoveRange(uint32_t index, uint32_t n)
    {
        Element temporary;
        for (uint32_t i = 0; i < n; ++i)
            ConstRCPtrArray::RemoveAt(index, temporary);
        const NXRESULT result = static_cast<NXRESULT>(GetCount());
        return result;
    }

    Store mStore;
};

// The modifiable view's operations over hooks that the array supplies. It is
// a class of its own because the two views' element accessors take the same
// arguments and differ only in their element type.
template <class T>
class RCPtrModifiableView : public IArray<RCPtr<T>> {
public:
    using Element = RCPtr<T>;

    uint32_t GetCount() const override { return SlotCount(); }
    const Element* GetAt(uint32_t index) const override { return SlotData() + index; }
    Element* GetAt(uint32_t index) override { return SlotData() + index; }
    Element* GetData() override { return SlotData(); }
    const Element* GetData() const override { return SlotData(); }

    NXRESULT Insert(uint32_t index, const Element& value) override { return InsertSlot(index, value.Get()); }
    NXRESULT Add(const Element& value) override { return Insert(GetCount(), value); }

    NXRESULT RemoveAt(uint32_t index, Element& out) override
    {
        if (index >= GetCount())
            NX_THROW(std::out_of_range, "");
        out = nullptr;
        out.Attach(SlotData()[index].Detach());
        CloseSlots(index, 1);
        return static_cast<NXRESULT>(GetCount());
    }

    NXRESULT RemoveLast(Element& out) override
    {
        out = EmptyRCPtr<T>();
        const uint32_t count = GetCount();
        if (count == 0) {
            NX_JASSERTFALSE;
            return NX_E_FAIL;
        }
        out.Attach(SlotData()[count - 1].Detach());
        return SetCount(count - 1);
    }

    NXRESULT SetCount(uint32_t count) override { return SetSlotCount(count); }
    NXRESULT InsertEmpty(uint32_t index, uint32_t n) override { return InsertSlots(index, n); }
    NXRESULT RemoveRange(uint32_t index, uint32_t n) override { return RemoveSlotRange(index, n); }

protected:
    virtual uint32_t SlotCount() const = 0;
    virtual Element* SlotData() const = 0;
    virtual NXRESULT InsertSlot(uint32_t index, T* object) = 0;
    virtual NXRESULT CloseSlots(uint32_t index, uint32_t n) = 0;
    virtual NXRESULT SetSlotCount(uint32_t count) = 0;
    virtual NXRESULT InsertSlots(uint32_t index, uint32_t n) = 0;
    virtual NXRESULT RemoveSlotRange(uint32_t index, uint32_t n) = 0;
};

template <class T, uint32_t G, uint32_t S>
class RCPtrArray : public RCPtrModifiableView<T>, public ConstRCPtrArray<T, G, S> {
    using ConstView = ConstRCPtrArray<T, G, S>;
    using ModView = RCPtrModifiableView<T>;

public:
    using Element = RCPtr<T>;
    using typename ModView::Iterator;
    using typename ModView::Position;

    explicit RCPtrArray(uint32_t count = 0, uint32_t capacity = 0) : ConstView(count, capacity) {}
    RCPtrArray(const RCPtrArray& other) : ModView(), ConstView() { ModView::Append(other); }
    RCPtrArray& operator=(const RCPtrArray& other)
    {
        ModView::SetCount(0);
        ModView::Append(other);
        return *this;
    }
    ~RCPtrArray() override = default;

    ConstView& AsConst() { return *this; }
    const ConstView& AsConst() const { return *this; }

    // The modifiable view's names win over the const view's.
    using ModView::Add;
    using ModView::Append;
    using ModView::AppendArray;
    using ModView::Assign;
    using ModView::Begin;
    using ModView::End;
    using ModView::GetAt;
    using ModView::GetBeforeFirstPosition;
    using ModView::GetCount;
    using ModView::GetData;
    using ModView::GetElement;
    using ModView::GetEndPosition;
    using ModView::GetFirstPosition;
    using ModView::GetLastPosition;
    using ModView::GetMaxCount;
    using ModView::Insert;
    using ModView::InsertEmpty;
    using ModView::Offset;
    using ModView::RemoveAll;
    using ModView::RemoveAt;
    using ModView::RemoveLast;
    using ModView::RemoveRange;
    using ModView::ReverseBegin;
    using ModView::ReverseEnd;
    using ModView::SetCount;
    using ModView::Swap;

protected:
    uint32_t SlotCount() const override { return ConstView::GetCount(); }
    Element* SlotData() const override
    {
        return const_cast<Element*>(reinterpret_cast<const Element*>(this->mStore.Data()));
    }
    NXRESULT InsertSlot(uint32_t index, T* object) override { return this->InsertObject(index, object); }
    NXRESULT CloseSlots(uint32_t index, uint32_t n) override { return this->RemoveSlots(index, n); }
    NXRESULT SetSlotCount(uint32_t count) override { return this->ConstSetCount(count); }
    NXRESULT InsertSlots(uint32_t index, uint32_t n) override { return this->ConstInsertEmpty(index, n); }
    NXRESULT RemoveSlotRange(uint32_t index, uint32_t n) override { return this->ConstRemoveRange(index, n); }
};

// A list that is itself shared: held through RCPtr by several owners (the
// look lists of a skin) and tagged like other shared items.
template <class T, uint32_t G, uint32_t S>
class LRCPtrArray : public RCPtrArray<T, G, S>, public virtual LTaggableObject {
public:
    // count null slots.
    explicit LRCPtrArray(uint32_t count = 0) : RCPtrArray<T, G, S>(count) {}
    ~LRCPtrArray() override = default;

    // The slot itself, without a range check: callers keep the index in range.
    RCPtr<T>& operator[](uint32_t index) { return *this->GetAt(index); }
    const RCPtr<T>& operator[](uint32_t index) const { return *this->GetAt(index); }
};

} // namespace NX
