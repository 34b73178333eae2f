// The container instances of the framework's own element types, compiled in
// full once here so that every operation of each instance is built and
// checked, not only the ones a caller happens to use. Instances over the
// element types of the test application's own layers are made with those
// layers.

#include "Utilities/Storage/ArrayBuffer.h"
#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/RCPtrArray.h"
#include "Utilities/Storage/RCPtrQueue.h"
#include "Utilities/Storage/StringArray.h"
#include "Utilities/Storage/Variant.h"
#include "Utilities/Storage/Wrapper.h"

#include <cstdio>

namespace NX {

// Value arrays.
template class Array<String>;
template class StringArrayT<char, unsigned short>;
template class Array<Variant>;
template class Array<VariantEx>;
template class Array<const Variant*>;
template class Array<float*>;
template class Array<int>;
template class Array<signed char>;
template class Array<unsigned char>;
template class Array<unsigned int>;
template class Array<unsigned short>;
template class Array<unsigned long long>;
template class Array<double>;
template class Array<RCPtrArray<LIBuffer, 1u, 0u>>;

// Growable buffers.
template class BufferT<1u, 0u, 8u, bool*, &GetSystemAllocator>;
template class BufferT<1u, 0u, 8u, char*, &GetSystemAllocator>;
template class BufferT<1u, 0u, 8u, signed char*, &GetSystemAllocator>;
template class BufferT<1u, 0u, 16u, float*, &GetSystemAllocator>;
template class BufferT<1u, 0u, 4096u, char*, &GetSystemAllocator>;
template class BufferT<1u, 128u, 8u, char*, &GetSystemAllocator>;
template class BufferT<4u, 0u, 8u, float*, &GetSystemAllocator>;
template class BufferT<4u, 0u, 8u, unsigned int*, &GetSystemAllocator>;
template class BufferT<512u, 512u, 8u, char*, &GetSystemAllocator>;
template class LBufferT<1u, 128u, 8u, char*, &GetSystemAllocator>;
template class LBufferT<1u, 0u, 8u, char*, &GetSystemAllocator>;
template class LBufferT<1u, 0u, 16u, float*, &GetSystemAllocator>;
template class LBufferT<1u, 0u, 4096u, char*, &GetSystemAllocator>;
template class LBufferT<512u, 512u, 8u, char*, &GetSystemAllocator>;

// Buffer-backed arrays.
template class ArrayBufferM<signed char, 3u, 1u, 0u, true, 8u, &GetSystemAllocator>;
template class ArrayBufferM<signed char, 4u, 1u, 0u, true, 8u, &GetSystemAllocator>;
template class ArrayBuffer<signed char, 1u, 0u, true, 8u, &GetSystemAllocator>;
template class ArrayBuffer<bool, 1u, 0u, true, 8u, &GetSystemAllocator>;
template class ArrayBuffer<float, 1u, 0u, true, 8u, &GetSystemAllocator>;
template class ArrayBuffer<unsigned int, 1u, 0u, true, 8u, &GetSystemAllocator>;
template class ArrayBuffer<unsigned int, 1u, 1600u, true, 8u, &GetSystemAllocator>;
template class ArrayBuffer<unsigned int, 4u, 1600u, true, 8u, &GetSystemAllocator>;
template class ArrayBuffer<unsigned int, 32u, 1600u, true, 8u, &GetSystemAllocator>;

// Arrays of counted pointers.
template class ConstRCPtrArray<LIBuffer, 1u, 0u>;
template class RCPtrArray<LIBuffer, 1u, 0u>;
template class RCPtrArray<LBufferT<1u, 0u, 4096u, char*, &GetSystemAllocator>, 1u, 0u>;
template class RCPtrArray<LTaggableObject, 1u, 0u>;
template class LRCPtrArray<LTaggableObject, 1u, 0u>;

// Holders.
template class LHolder<int>;
template class LHolder<unsigned int>;
template class LHolder<bool>;
template class LHolder<FILE*>;

} // namespace NX
