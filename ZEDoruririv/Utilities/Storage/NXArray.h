#pragma once
// General array of values in one standard vector, presented through IArray.
// Indexed access is bounds-tested and throws std::out_of_range.

#include "Utilities/Storage/IArray.h"

#include <vector>

namespace NX {

template <class T>
class Array : public IArray<T> {
public:
    Array() = default;
    explicit Array(const T& element) : mElements(1, element) {}
    Array(const Array& other) : IArray<T>(), mElements(other.mElements) {}
    Array& operator=(const Array& other)
    {
        if (this != &other)
            mElements = other.mElements;
        return *this;
    }
    ~Array() override = default;

    uint32_t GetCount() const override { return static_cast<uint32_t>(mElements.size()); }
    const T* GetAt(uint32_t index) const override { return &mElements.at(index); }
    T* GetAt(uint32_t index) override { return &mElements.at(index); }

    NXRESULT Insert(uint32_t index, const T& element) override
    {
        if (index > GetCount()) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        mElements.insert(mElements.begin() + index, element);
        return static_cast<NXRESULT>(index);
    }

    NXRESULT RemoveAt(uint32_t index, T& out) override
    {
        out = *GetAt(index);
        return RemoveRange(index, 1);
    }

    NXRESULT SetCount(uint32_t count) override
    {
        mElements.resize(count);
        return static_cast<NXRESULT>(GetCount());
    }

    NXRESULT InsertEmpty(uint32_t index, uint32_t count) override
    {
        if (index > GetCount()) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        const T empty{};
        for (uint32_t i = 0; i < count; ++i)
            mElements.insert(mElements.begin() + index, empty);
        return static_cast<NXRESULT>(GetCount());
    }

    NXRESULT RemoveRange(uint32_t index, uint32_t count) override
    {
        const uint32_t total = GetCount();
        if (index >= total || count > total - index) {
            NX_JASSERTFALSE;
            return NX_E_INVALIDARG;
        }
        mElements.erase(mElements.begin() + index, mElements.begin() + index + count);
        return static_cast<NXRESULT>(GetCount());
    }

    T* GetData() override { return mElements.empty() ? nullptr : mElements.data(); }
    const T* GetData() const override { return mElements.empty() ? nullptr : mElements.data(); }

    // The element vector, for standard algorithms over the elements.
    std::vector<T>& GetVector() { return mElements; }
    const std::vector<T>& GetVector() const { return mElements; }

private:
    std::vector<T> mElements;
};

} // namespace NX
