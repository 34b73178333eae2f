#pragma once
// The process-wide allocator behind every framework buffer.

#include <cstddef>
#include <cstdlib>

namespace NX {

class IAllocator {
public:
    virtual void* Malloc(std::size_t size) = 0;
    virtual void* Calloc(std::size_t count, std::size_t size) = 0;
    virtual void* Realloc(void* block, std::size_t size) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IAllocator() = default;
};

class SystemAllocator final : public IAllocator {
public:
    void* Malloc(std::size_t size) override { return std::malloc(size); }
    void* Calloc(std::size_t count, std::size_t size) override { return std::calloc(count, size); }
    void* Realloc(void* block, std::size_t size) override
    {
        if (size == 0) {
            std::free(block);
            return nullptr;
        }
        return std::realloc(block, size);
    }
    void Free(void* block) override { std::free(block); }
};

inline IAllocator& GetSystemAllocator()
{
    static SystemAllocator allocator;
    return allocator;
}

using AllocatorGetter = IAllocator& (*)();

} // namespace NX
