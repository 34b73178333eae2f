#pragma once
// The indexed-container interface every framework container presents, so code
// can fill, copy, walk and edit a list without knowing how it is stored.
// Results: a non-negative count or index, 0x80000003 for an index or range
// outside the container, 0x80000008 when a size change did not take effect.
// No locks: owners guard containers shared between threads.

#include "Debug/Assert.h"
#include "Debug/Exception.h"

#include <cstdint>

namespace NX {

template <class T>
class IIterable {
public:
    using Position = T*;
    struct Iterator {
        const IIterable* container;
        Position position;
        int step;
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.position == b.position; }
        friend bool operator!=(const Iterator& a, const Iterator& b) { return a.position != b.position; }
    };

    virtual ~IIterable() = default;

    virtual uint32_t GetCount() const = 0;
    virtual uint32_t GetMaxCount() const { return 0x7FFFFFFFu; }
    virtual Iterator Begin() { return Iterator{this, GetFirstPosition(), +1}; }
    virtual Iterator Begin() const { return Iterator{this, GetFirstPosition(), +1}; }
    virtual Iterator End() { return Iterator{this, GetEndPosition(), +1}; }
    virtual Iterator End() const { return Iterator{this, GetEndPosition(), +1}; }
    virtual Iterator ReverseBegin() { return Iterator{this, GetLastPosition(), -1}; }
    virtual Iterator ReverseBegin() const { return Iterator{this, GetLastPosition(), -1}; }
    virtual Iterator ReverseEnd() { return Iterator{this, GetBeforeFirstPosition(), -1}; }
    virtual Iterator ReverseEnd() const { return Iterator{this, GetBeforeFirstPosition(), -1}; }
    virtual T* GetElement(Position position) { return position; }
    virtual const T* GetElement(Position position) const { return const_cast<IIterable*>(this)->GetElement(position); }
    virtual const T* GetAt(uint32_t index) const = 0;
    virtual T* GetAt(uint32_t index) = 0;
    virtual NXRESULT Swap(uint32_t a, uint32_t b) = 0;
    virtual Position Offset(Position position, int n) const = 0;
    virtual Position GetFirstPosition() const = 0;
    virtual Position GetEndPosition() const = 0;
    virtual Position GetLastPosition() const = 0;
    virtual Position GetBeforeFirstPosition() const = 0;
};

template <class T>
class IIterableModifiable : public IIterable<T> {
public:
    virtual NXRESULT RemoveAll() = 0;
    virtual NXRESULT Insert(uint32_t index, const T& element) = 0;
    virtual NXRESULT RemoveAt(uint32_t index, T& out) = 0;
    virtual NXRESULT Append(const IIterable<T>& source) = 0;
    virtual NXRESULT Add(const T& element) = 0;
    virtual NXRESULT RemoveLast(T& out) = 0;
    virtual NXRESULT Assign(const IIterable<T>& source) = 0;
    virtual NXRESULT SetCount(uint32_t count) = 0;
    virtual NXRESULT InsertEmpty(uint32_t index, uint32_t count) = 0;
    virtual NXRESULT RemoveRange(uint32_t index, uint32_t count) = 0;
};

template <class T>
class IArray : public IIterableModifiable<T> {
public:
    using typename IIterable<T>::Position;
    using typename IIterable<T>::Iterator;

    const T* GetAt(uint32_t index) const override { return GetData() + index; }
    T* GetAt(uint32_t index) override { return GetData() + index; }

    NXRESULT Swap(uint32_t a, uint32_t b) override
    {
        const uint32_t count = this->GetCount();
        if (a >= count || b >= count)
            return NX_E_INVALIDARG;
        T temporary(*this->GetAt(a));
        *this->GetAt(a) = *this->GetAt(b);
        *this->GetAt(b) = temporary;
        return NX_OK;
    }

    Position Offset(Position position, int n) const override
    {
        const auto low = reinterpret_cast<std::uintptr_t>(GetBeforeFirstPosition());
        const auto high = reinterpret_cast<std::uintptr_t>(GetEndPosition());
        const auto p = reinterpret_cast<std::uintptr_t>(position) + static_cast<std::intptr_t>(n) * static_cast<std::intptr_t>(sizeof(T));
        if (p <= low)
            return reinterpret_cast<Position>(low);
        if (p < high)
            return reinterpret_cast<Position>(p);
        return reinterpret_cast<Position>(high);
    }

    Position GetFirstPosition() const override
    {
        return this->GetCount() == 0 ? nullptr : const_cast<T*>(GetData());
    }
    Position GetEndPosition() const override
    {
        return this->GetCount() == 0 ? nullptr : Shift(GetData(), static_cast<std::intptr_t>(this->GetCount()));
    }
    Position GetLastPosition() const override
    {
        return this->GetCount() == 0 ? nullptr : Shift(GetData(), static_cast<std::intptr_t>(this->GetCount()) - 1);
    }
    Position GetBeforeFirstPosition() const override
    {
        return this->GetCount() == 0 ? nullptr : Shift(GetData(), -1);
    }

    NXRESULT RemoveAll() override { return this->SetCount(0) == 0 ? NX_OK : NX_E_FAIL; }

    NXRESULT Insert(uint32_t index, const T& element) override
    {
        const NXRESULT result = this->InsertEmpty(index, 1);
        if (NX_FAILED(result))
            return result;
        *this->GetAt(index) = element;
        return result;
    }

    NXRESULT RemoveAt(uint32_t index, T& out) override
    {
        out = *this->GetAt(index);
        return this->RemoveRange(index, 1);
    }

    NXRESULT Append(const IIterable<T>& source) override
    {
        const uint32_t start = this->GetCount();
        const uint32_t total = start + source.GetCount();
        const NXRESULT grown = GrowForAppend(start, total);
        if (grown != NX_OK)
            return grown;
        Iterator from = source.Begin();
        Iterator to = this->Begin();
        to.position = this->Offset(to.position, to.step * static_cast<int>(start));
        for (uint32_t i = start; i < total; ++i) {
            Position read = from.position;
            from.position = source.Offset(from.position, from.step);
            const T& value = *source.GetElement(read);
            Position write = to.position;
            to.position = this->Offset(to.position, to.step);
            *this->GetElement(write) = value;
        }
        return static_cast<NXRESULT>(total);
    }

    NXRESULT Add(const T& element) override { return this->Insert(this->GetCount(), element); }
    NXRESULT RemoveLast(T& out) override { return this->RemoveAt(this->GetCount() - 1, out); }
    NXRESULT Assign(const IIterable<T>& source) override
    {
        this->SetCount(0);
        return this->Append(source);
    }

    virtual T* GetData() = 0;
    virtual const T* GetData() const { return const_cast<IArray*>(this)->GetData(); }

    virtual NXRESULT AppendArray(const IIterable<T>& source)
    {
        const uint32_t start = this->GetCount();
        const uint32_t total = start + source.GetCount();
        const NXRESULT grown = GrowForAppend(start, total);
        if (grown != NX_OK)
            return grown;
        Iterator from = source.Begin();
        T* destination = GetData() + start;
        for (uint32_t i = start; i < total; ++i) {
            Position read = from.position;
            from.position = source.Offset(from.position, from.step);
            *destination++ = *source.GetElement(read);
        }
        return static_cast<NXRESULT>(total);
    }

private:
    // Both appends size the container once, before reading the source, so a
    // container appended to itself copies its earlier elements once.
    // NX_OK to go on (also when both are empty: nothing is copied then);
    // otherwise the result the append returns.
    NXRESULT GrowForAppend(uint32_t start, uint32_t total)
    {
        if (start >= total)
            return static_cast<NXRESULT>(total); // an empty source; 0 only when both are empty
        if (this->SetCount(total) != static_cast<NXRESULT>(total)) {
            NX_JASSERTFALSE;
            return NX_E_FAIL;
        }
        return NX_OK;
    }

    static T* Shift(const T* base, std::intptr_t n)
    {
        return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(base) + n * static_cast<std::intptr_t>(sizeof(T)));
    }
};

} // namespace NX
