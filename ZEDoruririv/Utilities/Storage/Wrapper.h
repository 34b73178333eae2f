#pragma once
// Plain values made reference-counted objects, so they can travel as
// notification payloads, sit in queues and be shared through RCPtr.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

namespace NX {

// An object that can carry a tag object (the items of lists, clipboard data).
class LTaggableObject : public virtual LRefCountedObject {
public:
    const RCPtr<LRefCountedObject>& GetTag() const { return mTag; }
    void SetTag(const RCPtr<LRefCountedObject>& tag) { mTag = tag; }

private:
    RCPtr<LRefCountedObject> mTag;
};

// A T that is also a reference-counted object. Shareable for its whole life:
// holders share one value, and a change is seen by all of them.
template <class T, class Base = LRefCountedObject>
class LWrapper : public T, public virtual Base {
public:
    LWrapper() : T() {}
    explicit LWrapper(const T& value) : T(value) {}
    ~LWrapper() override = default;
};

// A wrapped value that answers ToString with its own text.
template <class T, String (*Convert)(const T&), class Base = LTaggableObject>
class LWrapperStringable : public T, public virtual Base {
public:
    explicit LWrapperStringable(const T& value) : T(value) {}
    ~LWrapperStringable() override = default;
    String ToString() const override { return Convert(static_cast<const T&>(*this)); }
};

using LStringWrapper = LWrapperStringable<String, &StringToString, LTaggableObject>;

// One value in its own cell, as a reference-counted object. Releasing the last
// reference frees the cell but never closes what the value refers to.
template <class T>
class LHolder : public virtual LRefCountedObject {
public:
    LHolder() : mValue(new T()) {}
    explicit LHolder(const T& value) : mValue(new T(value)) {}
    ~LHolder() override { delete mValue; }
    LHolder(const LHolder&) = delete;
    LHolder& operator=(const LHolder&) = delete;

    T& GetValue() { return *mValue; }
    const T& GetValue() const { return *mValue; }
    void SetValue(const T& value) { *mValue = value; }

private:
    T* mValue;
};

} // namespace NX
