#pragma once
// The list of strings: an Array of StringT. Copies share string buffers.

#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/StringT.h"

namespace NX {

template <class C, class O>
class StringArrayT : public Array<StringT<C, O>> {
public:
    StringArrayT() = default;
    StringArrayT(const StringArrayT&) = default;
    StringArrayT& operator=(const StringArrayT&) = default;
    ~StringArrayT() override = default;
};

using StringArray = StringArrayT<char, unsigned short>;

} // namespace NX
