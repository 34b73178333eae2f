#pragma once
// A counted pair of two values, for the arrays of counted pointers that
// index a table by key (the hash buckets of the renderer's caches).

#include "ObjectBase/RefCountedObject.h"

namespace NX {

template <class FirstT, class SecondT>
class LPair : public virtual LRefCountedObject {
public:
    LPair(const FirstT& firstValue, const SecondT& secondValue) : first(firstValue), second(secondValue) {}

    FirstT first;
    SecondT second;
};

} // namespace NX
