#include "kivUtils/Refcounted.h"
#include "kivUtils/GarbageCollection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Counted : kiv::refcounted
{
    int value = 0;
};

struct Other : kiv::refcounted
{};

// Creates shared objects in its own constructor, after its base has run.
struct Parent : kiv::refcounted
{
    Parent()
    {
        inMakeAtBody = kiv::refcounted::_inMake;
        first = kiv::makeRef<Counted>();
        second = kiv::makeRef<Counted>();
        plain = new Counted;
    }
    ~Parent() override { delete plain; }
    int32_t inMakeAtBody = -1;
    kiv::refptr<Counted> first;
    kiv::refptr<Counted> second;
    Counted* plain = nullptr;
};

struct Throwing : kiv::refcounted
{
    Throwing() { throw std::runtime_error("refused"); }
};

TEST(Refcounted, MadeObjectStartsAtOnePlainAtZero)
{
    const kiv::refptr<Counted> made = kiv::makeRef<Counted>();
    EXPECT_EQ(made->refCount(), 1);

    Counted* plain = new Counted;
    EXPECT_EQ(plain->refCount(), 0);
    const kiv::refptr<Counted> attached(plain);
    EXPECT_EQ(plain->refCount(), 1);
    EXPECT_EQ(kiv::refcounted::_inMake, 0);
}

TEST(Refcounted, NestedCreationKeepsTheCounterBalanced)
{
    const kiv::refptr<Parent> parent = kiv::makeRef<Parent>();
    EXPECT_EQ(parent->inMakeAtBody, 0);
    EXPECT_EQ(parent->refCount(), 1);
    EXPECT_EQ(parent->first->refCount(), 1);
    EXPECT_EQ(parent->second->refCount(), 1);
    EXPECT_EQ(parent->plain->refCount(), 0);
    EXPECT_EQ(kiv::refcounted::_inMake, 0);
}

TEST(Refcounted, ThrowingConstructorLeavesCounterAsItWas)
{
    EXPECT_THROW(kiv::makeRef<Throwing>(), std::runtime_error);
    EXPECT_EQ(kiv::refcounted::_inMake, 0);
    Counted plain;
    EXPECT_EQ(plain.refCount(), 0);
}

TEST(Refcounted, LockWeakOfAnotherClassIsEmptyAndCountUnchanged)
{
    const kiv::refptr<Counted> object = kiv::makeRef<Counted>();
    const kiv::WeakLink link(object);
    EXPECT_FALSE(kiv::lockWeak<Other>(link));
    EXPECT_EQ(object->refCount(), 1);
    const kiv::refptr<Counted> locked = kiv::lockWeak<Counted>(link);
    EXPECT_EQ(locked, object);
    EXPECT_EQ(object->refCount(), 2);
}

} // namespace
