#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

#include <gtest/gtest.h>

namespace {

struct Probe : public virtual NX::LRefCountedObject {
    explicit Probe(int* destroyed) : mDestroyed(destroyed) {}
    ~Probe() override { ++*mDestroyed; }
    int* mDestroyed;
};

// Owns a child that points back at it: the cycle the contained count breaks.
struct Owner;
struct Child : public virtual NX::LRefCountedObject {
    NX::RCPtr<Owner> mBack;
};

struct Owner : public virtual NX::LRefCountedObject {
    explicit Owner(int* destroyed, int* removals) : mDestroyed(destroyed), mRemovals(removals) {}
    ~Owner() override { ++*mDestroyed; }
    void Adopt(int children)
    {
        for (int i = 0; i < children; ++i) {
            auto* child = new Child();
            mChildren.push_back(NX::RCPtr<Child>(child));
            child->mBack = this;
            AddContainedReferences(1);
        }
    }
    NX::NXRESULT RemoveContainedReferences() override
    {
        ++*mRemovals;
        for (auto& child : mChildren) {
            child->mBack = nullptr;
            AddContainedReferences(-1);
        }
        return LRefCountedObject::RemoveContainedReferences();
    }
    std::vector<NX::RCPtr<Child>> mChildren;
    int* mDestroyed;
    int* mRemovals;
};

struct Copyable : public virtual NX::LRefCountedObject {
    int value = 0;
    NX::RCPtr<NX::LRefCountedObject> CreateCopy() const override
    {
        auto* copy = new Copyable();
        copy->value = value;
        return NX::RCPtr<NX::LRefCountedObject>(copy);
    }
};

TEST(NXRefCountedObject, LastReleaseDestroysAtOnce)
{
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    EXPECT_EQ(probe->GetRefCount(), 0);
    {
        NX::RCPtr<Probe> a(probe);
        EXPECT_EQ(probe->GetRefCount(), 1);
        NX::RCPtr<Probe> b = a;
        b = a; // self object: no count change
        EXPECT_EQ(probe->GetRefCount(), 2);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(NXRefCountedObject, ContainedReferencesAreReleasedOnceWhenOnlyTheyRemain)
{
    int destroyed = 0;
    int removals = 0;
    {
        NX::RCPtr<Owner> owner(new Owner(&destroyed, &removals));
        owner->Adopt(2);
        EXPECT_EQ(owner->GetRefCount(), 3);
        EXPECT_EQ(owner->GetContainedRefCount(), 2);
    }
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(destroyed, 1);
}

TEST(NXRefCountedObject, OverrideThatKeepsAReferenceIsReportedAndTheObjectSurvives)
{
    struct Leaky : public virtual NX::LRefCountedObject {
        NX::NXRESULT RemoveContainedReferences() override { return NX::NX_OK; }
    };
    auto* leaky = new Leaky();
    NX::RCPtr<Leaky> outside(leaky);
    NX::RCPtr<Leaky> inside(leaky);
    leaky->AddContainedReferences(1);
    const auto before = NX::GetAssertionCount();
    testing::internal::CaptureStderr();
    outside = nullptr;
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("RefCount == 2 after RemoveContainedReferences (ContainedRefCount == 1)"), std::string::npos);
    EXPECT_GT(NX::GetAssertionCount(), before);
    EXPECT_EQ(leaky->GetRefCount(), 1);
    leaky->AddContainedReferences(-1);
}

TEST(NXRefCountedObject, LockedObjectIsUnsharedOnEveryNewReference)
{
    NX::RCPtr<Copyable> a(new Copyable());
    a->value = 7;
    a->SetUnshareable(true);
    NX::RCPtr<Copyable> b = a;
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(b->value, 7);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_TRUE(b->IsShareable());
    a->SetUnshareable(false);

    NX::RCPtr<Copyable> c = a;
    EXPECT_THROW(a->SetUnshareable(true), std::runtime_error);
    EXPECT_TRUE(a->IsShareable());
}

TEST(NXRefCountedObject, BaseOperationsThrowTheirTexts)
{
    NX::RCPtr<NX::LRefCountedObject> plain(new NX::LRefCountedObject());
    try {
        plain->Undo();
        FAIL();
    } catch (const NX::ExceptionBase& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Logic Error : Undo() not implemented for RefCountedObject :  : "), std::string::npos);
    }
    EXPECT_THROW(plain->CreateCopy(), std::logic_error);
    NX::LRefCountedObject other;
    EXPECT_THROW(other = *plain, std::domain_error);
    int destroyed = 0;
    NX::RCPtr<Probe> probe(new Probe(&destroyed));
    const NX::String text = probe->ToString();
    EXPECT_NE(text.Find(NX::String("Returning TypeName: ")), -1);
    EXPECT_NE(text.Find(NX::String("Probe")), -1);
}

} // namespace
