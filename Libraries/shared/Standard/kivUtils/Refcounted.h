// Intrusive reference counting with weak links.
//
// Every long-lived shared object derives (virtually, through kiv::refcounted)
// from kiv::Irefcounted and is held by kiv::refptr. The last release of a
// kiv::refptr never runs the destructor on the releasing thread: the object is
// handed to the process's kiv::GarbageCollection, which destroys it later on
// its own thread, unless somebody attached it again in between. This is what
// keeps destructors (and free()) off the audio and controller threads.
//
// Threads: any. Retain and release never lock and never allocate; the last
// release costs one push onto the collector's lock-free stack.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace kiv {

class refcounted;
class Irefcounted;

// The weak-link block of one kiv::refcounted object. It is allocated apart
// from the object so that weak links can still read "dead" after the object
// has gone; whichever holder (the object or the last weak link) lets go last
// frees it.
class WeakCounter
{
public:
    WeakCounter(const WeakCounter&) = delete;
    WeakCounter& operator=(const WeakCounter&) = delete;

    void retain() noexcept { m_holds.fetch_add(1); }
    void release() noexcept
    {
        if (m_holds.fetch_sub(1) == 1)
            delete this;
    }

    bool isAlive() const noexcept { return m_alive.load() != 0; }
    refcounted* object() const noexcept { return m_object.load(); }
    int32_t holdCount() const noexcept { return m_holds.load(); }

    // Compare-and-swap transitions of the alive flag; they return whether the
    // flag changed.
    bool markAlive() noexcept
    {
        uint32_t expected = 0;
        return m_alive.compare_exchange_strong(expected, 1);
    }
    bool markDead() noexcept
    {
        uint32_t expected = 1;
        return m_alive.compare_exchange_strong(expected, 0);
    }
    void clearObject() noexcept { m_object.store(nullptr); }

private:
    friend class refcounted;
    explicit WeakCounter(refcounted* object) noexcept
        : m_object(object)
    {}
    ~WeakCounter() = default;

    std::atomic<int32_t> m_holds{1}; // the object's own hold
    std::atomic<uint32_t> m_alive{1};
    std::atomic<refcounted*> m_object;
};

// The counting interface. Always inherited virtually, so that an object has
// one count however many of its bases derive from it.
class Irefcounted
{
public:
    virtual ~Irefcounted() = default;

    virtual void retain() noexcept = 0;
    // Deletes at once on the last reference: use only where the caller owns
    // the last reference on a thread where destruction is safe.
    virtual void release() noexcept = 0;
    // Both return the count before the change.
    virtual int32_t incrementRefCount() noexcept = 0;
    virtual int32_t decrementRefCount() noexcept = 0;
    // The weak-link block with one more hold taken on it (null stays null).
    virtual WeakCounter* getWeakCounter() noexcept = 0;

    // retain() plus reviving the weak links of an object that waits in the
    // collector. kiv::refcounted overrides it with a path that does not touch
    // the block's hold count, which keeps a kiv::refptr copy as cheap as a
    // std::shared_ptr copy.
    virtual void attachStrong() noexcept;

protected:
    Irefcounted() = default;
    Irefcounted(const Irefcounted&) = default;
    Irefcounted& operator=(const Irefcounted&) = default;
};

// The one implementation of the counting interface.
class refcounted : public virtual Irefcounted
{
public:
    refcounted();
    // A copy is a new object: it gets its own count and block.
    refcounted(const refcounted&)
        : refcounted()
    {}
    refcounted& operator=(const refcounted&) { return *this; }
    ~refcounted() override;

    void retain() noexcept override { m_count.fetch_add(1); }
    void release() noexcept override
    {
        if (m_count.fetch_sub(1) == 1)
            delete this;
    }
    int32_t incrementRefCount() noexcept override { return m_count.fetch_add(1); }
    int32_t decrementRefCount() noexcept override { return m_count.fetch_sub(1); }
    WeakCounter* getWeakCounter() noexcept override
    {
        m_weak->retain();
        return m_weak;
    }
    void attachStrong() noexcept override
    {
        m_count.fetch_add(1);
        // The plain load keeps the common case (alive already 1) free of a
        // second read-modify-write.
        if (!m_weak->isAlive())
            m_weak->markAlive();
    }

    int32_t refCount() const noexcept { return m_count.load(); }

    // Raised by kiv::makeRef before construction and consumed by this
    // constructor, so a made object starts with the reference its first
    // kiv::refptr adopts. Per thread: creations on other threads do not
    // interfere.
    static thread_local int32_t _inMake;

private:
    std::atomic<int32_t> m_count;
    WeakCounter* m_weak;
};

namespace detail {
// The slow path of a last release: marks the weak links dead and hands the
// object to the collector (or destroys it when no collector exists).
void releaseLast(Irefcounted* object) noexcept;
} // namespace detail

// Intrusive counted pointer. Null is a valid, empty state.
template <class T>
class refptr
{
    using Mutable = std::remove_const_t<T>;

public:
    using element_type = T;

    constexpr refptr() noexcept = default;
    constexpr refptr(std::nullptr_t) noexcept {}
    refptr(T* object) noexcept
        : m_p(object)
    {
        if (m_p)
            attach(m_p);
    }
    refptr(const refptr& other) noexcept
        : m_p(other.m_p)
    {
        if (m_p)
            attach(m_p);
    }
    refptr(refptr&& other) noexcept
        : m_p(std::exchange(other.m_p, nullptr))
    {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr(const refptr<U>& other) noexcept
        : m_p(other.get())
    {
        if (m_p)
            attach(m_p);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr(refptr<U>&& other) noexcept
        : m_p(other.detach())
    {}
    ~refptr()
    {
        if (m_p)
            release(m_p);
    }

    refptr& operator=(const refptr& other) noexcept
    {
        refptr(other).swap(*this);
        return *this;
    }
    refptr& operator=(refptr&& other) noexcept
    {
        refptr(std::move(other)).swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr& operator=(const refptr<U>& other) noexcept
    {
        refptr(other).swap(*this);
        return *this;
    }
    refptr& operator=(T* object) noexcept
    {
        refptr(object).swap(*this);
        return *this;
    }
    refptr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    void reset() noexcept
    {
        if (T* old = std::exchange(m_p, nullptr))
            release(old);
    }
    void reset(T* object) noexcept { refptr(object).swap(*this); }
    void swap(refptr& other) noexcept { std::swap(m_p, other.m_p); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // Takes over a reference that is already counted (for example the
    // initial reference of a made object) without incrementing.
    static refptr adopt(T* object) noexcept
    {
        refptr result;
        result.m_p = object;
        return result;
    }
    // Gives up the reference without releasing it.
    [[nodiscard]] T* detach() noexcept { return std::exchange(m_p, nullptr); }

    // Retains the object and revives its weak links when it was waiting in
    // the collector.
    static void attach(T* object) noexcept { const_cast<Mutable*>(object)->attachStrong(); }
    // Drops one reference; the last one goes to the collector.
    static void release(T* object) noexcept
    {
        Mutable* p = const_cast<Mutable*>(object);
        if (p->decrementRefCount() == 1)
            detail::releaseLast(static_cast<Irefcounted*>(p));
    }

private:
    T* m_p = nullptr;
};

template <class T, class U>
bool operator==(const refptr<T>& a, const refptr<U>& b) noexcept
{
    return a.get() == b.get();
}
template <class T, class U>
bool operator==(const refptr<T>& a, const U* b) noexcept
{
    return a.get() == b;
}
template <class T>
bool operator==(const refptr<T>& a, std::nullptr_t) noexcept
{
    return !a;
}
template <class T, class U>
bool operator<(const refptr<T>& a, const refptr<U>& b) noexcept
{
    return std::less<const void*>()(a.get(), b.get());
}

// qHash for Qt containers, found by argument-dependent lookup.
template <class T>
unsigned int qHash(const refptr<T>& p, unsigned int seed = 0) noexcept
{
    const auto v = reinterpret_cast<std::uintptr_t>(p.get());
    return static_cast<unsigned int>(v ^ (v >> 32)) ^ seed;
}

template <class T, class U>
refptr<T> staticRefCast(const refptr<U>& p) noexcept
{
    return refptr<T>(static_cast<T*>(p.get()));
}
template <class T, class U>
refptr<T> dynamicRefCast(const refptr<U>& p) noexcept
{
    return refptr<T>(dynamic_cast<T*>(p.get()));
}

inline void retain(Irefcounted* object) noexcept
{
    if (object)
        object->retain();
}

// Creates a shared object with its first reference already counted.
template <class T, class... Args>
refptr<T> makeRef(Args&&... args)
{
    static_assert(std::is_base_of_v<refcounted, T>, "kiv::makeRef needs a kiv::refcounted class");
    const int32_t before = refcounted::_inMake;
    ++refcounted::_inMake;
    T* object = nullptr;
    try {
        object = new T(std::forward<Args>(args)...);
    } catch (...) {
        // A throw before the kiv::refcounted base ran would leave the counter
        // raised, and the next plainly constructed object on this thread
        // would start with a reference nobody owns.
        refcounted::_inMake = before;
        throw;
    }
    return refptr<T>::adopt(object);
}

// A weak link: an empty result when the object is gone, is going (its last
// strong reference was dropped) or is not a T.
template <class T>
refptr<T> lockWeak(const WeakCounter* weak) noexcept
{
    if (!weak || !weak->isAlive())
        return {};
    refcounted* object = weak->object();
    if (!object)
        return {};
    T* typed = dynamic_cast<T*>(static_cast<Irefcounted*>(object));
    if (!typed)
        return {};
    return refptr<T>(typed);
}

// A held weak link (one hold on the object's block) that gives its hold back
// when it goes.
class WeakLink
{
public:
    WeakLink() noexcept = default;
    explicit WeakLink(Irefcounted* object) noexcept
        : m_block(object ? object->getWeakCounter() : nullptr)
    {}
    template <class T>
    explicit WeakLink(const refptr<T>& object) noexcept
        : WeakLink(static_cast<Irefcounted*>(const_cast<std::remove_const_t<T>*>(object.get())))
    {}
    // Takes over a hold the caller already has (from getWeakCounter()).
    static WeakLink adopt(WeakCounter* block) noexcept
    {
        WeakLink link;
        link.m_block = block;
        return link;
    }
    WeakLink(const WeakLink& other) noexcept
        : m_block(other.m_block)
    {
        if (m_block)
            m_block->retain();
    }
    WeakLink(WeakLink&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    {}
    WeakLink& operator=(WeakLink other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~WeakLink() { reset(); }

    void reset() noexcept
    {
        if (WeakCounter* b = std::exchange(m_block, nullptr))
            b->release();
    }
    WeakCounter* get() const noexcept { return m_block; }
    bool isNull() const noexcept { return m_block == nullptr; }
    // True when the link can no longer be locked.
    bool expired() const noexcept { return !m_block || !m_block->isAlive() || !m_block->object(); }
    template <class T>
    refptr<T> lock() const noexcept
    {
        return lockWeak<T>(m_block);
    }
    // Whether this link refers to the given object's block.
    bool refersTo(const refcounted* object) const noexcept
    {
        return m_block && object && m_block->object() == object;
    }

    friend bool operator==(const WeakLink& a, const WeakLink& b) noexcept { return a.m_block == b.m_block; }

private:
    WeakCounter* m_block = nullptr;
};

template <class T>
refptr<T> lockWeak(const WeakLink& link) noexcept
{
    return lockWeak<T>(link.get());
}

} // namespace kiv

template <class T>
struct std::hash<kiv::refptr<T>>
{
    std::size_t operator()(const kiv::refptr<T>& p) const noexcept
    {
        return std::hash<const void*>()(p.get());
    }
};
