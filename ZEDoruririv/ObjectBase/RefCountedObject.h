#pragma once
// Reference-counted objects of the framework and the smart pointers over them.
//
// Counts change on any thread without a lock. The last Release() destroys the
// object at once on the releasing thread. An object whose remaining
// references are all held by its own members ("contained" references) lets
// them go once, through RemoveContainedReferences(), which is how owners break
// the cycles they own. A smart-pointer variable itself is not thread-safe.

#include "Debug/Exception.h"
#include "ObjectBase/AtomicCounter.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace NX {

template <class CharT, class OtherT> class StringT;
template <class T> class RCPtr;

class LRefCountedObject {
public:
    LRefCountedObject() = default;
    // Copies never take the counts along.
    LRefCountedObject(const LRefCountedObject&) {}
    LRefCountedObject& operator=(const LRefCountedObject&);
    virtual ~LRefCountedObject() = default;

    virtual StringT<char, unsigned short> ToString() const;
    virtual void Undo();
    virtual uint32_t AddRef();
    virtual uint32_t Release();
    virtual NXRESULT RemoveContainedReferences();
    virtual RCPtr<LRefCountedObject> CreateCopy() const;

    void SetUnshareable(bool unshareable);
    bool IsShareable() const { return mShareable != 0; }
    bool IsShared() const { return mRefCount.Get() > 1; }
    void AddContainedReferences(int delta);

    int32_t GetRefCount() const { return mRefCount.Get(); }
    int32_t GetContainedRefCount() const { return mContainedRefCount.Get(); }

    // The most derived class's run-time type name, as ToString shows it.
    const char* GetTypeName() const;

protected:
    // The ordinary release without the contained-reference step; classes that
    // override Release() end there.
    uint32_t ReleaseBase();

private:
    AtomicCounter mRefCount;
    AtomicCounter mContainedRefCount;
    AtomicCounter mReleasing;
    unsigned char mShareable = 1;
};

namespace detail {
[[noreturn]] void ThrowUnshareFailed(const char* typeName, const char* source, int line);
template <class T> const char* TypeNameOf();
} // namespace detail

// Smart pointer over a T derived from LRefCountedObject (T may be const).
// Taking a reference to a locked (unshareable) object unshares: this pointer
// then holds a private copy.
template <class T>
class RCPtr {
public:
    using element_type = T;

    RCPtr() noexcept = default;
    RCPtr(std::nullptr_t) noexcept {}
    RCPtr(T* object) : mPtr(object) { AddReferenceAfterStore(); }
    RCPtr(const RCPtr& other) : mPtr(other.mPtr) { AddReferenceAfterStore(); }
    RCPtr(RCPtr&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
    template <class U>
    RCPtr(const RCPtr<U>& other) : mPtr(Convert(other.Get()))
    {
        AddReferenceAfterStore();
    }
    ~RCPtr()
    {
        if (mPtr)
            Base(mPtr)->Release();
    }

    RCPtr& operator=(const RCPtr& other) { return AssignPointer(other.mPtr); }
    RCPtr& operator=(RCPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = mPtr;
            mPtr = other.mPtr;
            other.mPtr = nullptr;
            if (old)
                Base(old)->Release();
        }
        return *this;
    }
    RCPtr& operator=(T* object) { return AssignPointer(object); }
    RCPtr& operator=(std::nullptr_t) { return AssignPointer(nullptr); }
    template <class U>
    RCPtr& operator=(const RCPtr<U>& other)
    {
        return AssignPointer(Convert(other.Get()));
    }

    T* Get() const noexcept { return mPtr; }
    T* operator->() const noexcept { return mPtr; }
    T& operator*() const noexcept { return *mPtr; }
    explicit operator bool() const noexcept { return mPtr != nullptr; }
    bool IsNull() const noexcept { return mPtr == nullptr; }

    const LRefCountedObject* GetRefCountedObject() const noexcept { return mPtr ? Base(mPtr) : nullptr; }

    // Replaces a shared object by a private copy made with CreateCopy().
    void Unshare()
    {
        if (!mPtr)
            return;
        if (Base(mPtr)->GetRefCount() < 2)
            return;
        RCPtr<LRefCountedObject> copy = Base(mPtr)->CreateCopy();
        T* cast = dynamic_cast<T*>(const_cast<LRefCountedObject*>(copy.Get()));
        RCPtr temporary(cast);
        if (temporary.mPtr != mPtr) {
            T* old = mPtr;
            mPtr = temporary.mPtr;
            if (mPtr)
                Base(mPtr)->AddRef();
            if (old)
                Base(old)->Release();
        }
        if (!mPtr)
            detail::ThrowUnshareFailed(detail::TypeNameOf<T>(), __FILE__, __LINE__);
    }

    // Hands the held reference to the caller without touching the count.
    T* Detach() noexcept
    {
        T* p = mPtr;
        mPtr = nullptr;
        return p;
    }
    // Takes over a reference the caller owns, without touching the count.
    void Attach(T* object) noexcept
    {
        T* old = mPtr;
        mPtr = object;
        if (old)
            Base(old)->Release();
    }

    friend bool operator==(const RCPtr& a, const RCPtr& b) noexcept { return a.mPtr == b.mPtr; }
    friend bool operator==(const RCPtr& a, std::nullptr_t) noexcept { return a.mPtr == nullptr; }

private:
    template <class U> friend class RCPtr;

    static LRefCountedObject* Base(T* p) noexcept
    {
        return const_cast<LRefCountedObject*>(static_cast<const LRefCountedObject*>(p));
    }

    template <class U>
    static T* Convert(U* p)
    {
        if constexpr (std::is_convertible_v<U*, T*>)
            return p;
        else
            return dynamic_cast<T*>(p);
    }

    void AddReferenceAfterStore()
    {
        if (!mPtr)
            return;
        LRefCountedObject* base = Base(mPtr);
        base->AddRef();
        if (!base->IsShareable())
            Unshare();
    }

    RCPtr& AssignPointer(T* object)
    {
        if (object == mPtr)
            return *this;
        T* old = mPtr;
        mPtr = object;
        AddReferenceAfterStore();
        if (old)
            Base(old)->Release();
        return *this;
    }

    T* mPtr = nullptr;
};

// The same pointer with const access only.
template <class T>
using ConstRCPtr = RCPtr<const T>;

// The static empty pointer of a type, returned by lookups that find nothing.
template <class T>
const RCPtr<T>& EmptyRCPtr()
{
    static const RCPtr<T> empty;
    return empty;
}

namespace detail {
const char* DemangledTypeName(const char* encoded);
template <class T> const char* TypeNameOf() { return typeid(T).name(); }
} // namespace detail

} // namespace NX
