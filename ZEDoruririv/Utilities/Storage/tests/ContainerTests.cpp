#include "Utilities/Storage/ArrayBuffer.h"
#include "Utilities/Storage/NXArray.h"
#include "Utilities/Storage/RCPtrArray.h"
#include "Utilities/Storage/RCPtrQueue.h"
#include "Utilities/Storage/StringArray.h"
#include "Utilities/Storage/Wrapper.h"

#include <gtest/gtest.h>

namespace {

struct Item : public virtual NX::LRefCountedObject {
    explicit Item(int v) : value(v) {}
    int value;
};

TEST(NXArray, IndexChecksAndResults)
{
    NX::Array<int> a;
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.Begin(), a.End());
    EXPECT_EQ(a.Add(1), 0);
    EXPECT_EQ(a.Add(2), 1);
    EXPECT_EQ(a.Insert(3, 9), NX::NX_E_INVALIDARG);
    EXPECT_EQ(a.RemoveRange(2, 0), NX::NX_E_INVALIDARG);
    EXPECT_EQ(a.SetCount(5), 5);
    EXPECT_EQ(*a.GetAt(4), 0);
    int out = 42;
    EXPECT_THROW(a.RemoveAt(5, out), std::out_of_range);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(a.Append(a), 10);
    EXPECT_EQ(*a.GetAt(6), 2);
    EXPECT_EQ(a.Offset(a.GetFirstPosition(), -5), a.GetBeforeFirstPosition());
    EXPECT_EQ(a.Offset(a.GetLastPosition(), 7), a.GetEndPosition());
    EXPECT_EQ(a.Swap(0, 10), NX::NX_E_INVALIDARG);
    EXPECT_EQ(a.GetMaxCount(), 0x7FFFFFFFu);
}

TEST(NXStringArray, CopiesShareStringsAndEditsStayLocal)
{
    NX::StringArray list;
    list.Add(NX::String("one"));
    list.Add(NX::String("two"));
    NX::StringArray copy = list;
    EXPECT_EQ(copy.GetAt(0)->GetCStr(), list.GetAt(0)->GetCStr());
    copy.GetAt(0)->Append(NX::String("!"));
    EXPECT_EQ(*list.GetAt(0), NX::String("one"));
    EXPECT_EQ(list.AppendArray(list), 4);
    EXPECT_EQ(*list.GetAt(3), NX::String("two"));
}

TEST(NXArrayBufferM, SmallArraysStayInline)
{
    NX::MidiMessageBytes bytes;
    EXPECT_NE(bytes.GetData(), nullptr);
    EXPECT_EQ(bytes.GetFirstPosition(), nullptr);
    bytes.SetCount(3);
    EXPECT_EQ(bytes.GetCapacityBytes(), 0u);
    *bytes.GetAt(0) = 0x11;
    *bytes.GetAt(2) = 0x33;
    bytes.SetCount(4);
    EXPECT_EQ(bytes.GetCapacityBytes(), 4u);
    EXPECT_EQ(*bytes.GetAt(2), 0x33);
    EXPECT_EQ(*bytes.GetAt(3), 0);
    bytes.SetCount(2);
    EXPECT_EQ(bytes.GetCapacityBytes(), 0u);
    EXPECT_EQ(*bytes.GetAt(0), 0x11);
    EXPECT_EQ(bytes.InsertEmpty(1, 2), 4);
    EXPECT_EQ(*bytes.GetAt(3), 0);
    EXPECT_EQ(bytes.RemoveRange(5, 0), 4);
    EXPECT_EQ(bytes.RemoveRange(1, 5), NX::NX_E_INVALIDARG);
    NX::ArrayBuffer<unsigned int, 1u, 0u, true, 8u, &NX::GetSystemAllocator> plain;
    EXPECT_EQ(plain.Add(7u), 1);
    unsigned int out = 5;
    plain.RemoveAll();
    EXPECT_EQ(plain.RemoveLast(out), NX::NX_E_INVALIDARG);
    EXPECT_EQ(out, 5u);
}

TEST(NXRCPtrArray, EachSlotOwnsOneReference)
{
    NX::RCPtr<Item> a(new Item(1));
    NX::RCPtr<Item> b(new Item(2));
    NX::RCPtr<Item> c(new Item(3));
    {
        NX::RCPtrArray<Item, 1u, 0u> list;
        EXPECT_EQ(list.Add(a), 0);
        EXPECT_EQ(list.Add(b), 1);
        EXPECT_EQ(list.Add(c), 2);
        EXPECT_EQ(list.Add(a), 3);
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_EQ(list.AsConst().GetAt(1)->Get()->value, 2);
        NX::RCPtrArray<Item, 1u, 0u> copy = list;
        EXPECT_EQ(b->GetRefCount(), 3);
        NX::RCPtr<Item> out(new Item(9));
        EXPECT_EQ(list.RemoveAt(1, out), 3);
        EXPECT_EQ(out->value, 2);
        EXPECT_EQ(b->GetRefCount(), 3);
        EXPECT_THROW(list.RemoveRange(1, 5), std::out_of_range);
        EXPECT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(c->GetRefCount(), 2);
        EXPECT_EQ(list.InsertEmpty(1, 2), 3);
        EXPECT_TRUE(list.GetAt(1)->IsNull());
    }
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 1);
    NX::RCPtrArray<Item, 1u, 0u> empty;
    NX::RCPtr<Item> out = a;
    EXPECT_EQ(empty.RemoveLast(out), NX::NX_E_FAIL);
    EXPECT_TRUE(out.IsNull());
}

TEST(NXLRCPtrArray, ASharedListKeepsItsElementsUntilTheLastOwnerGoes)
{
    NX::RCPtr<Item> a(new Item(1));
    NX::RCPtr<NX::LRCPtrArray<Item, 1u, 0u>> list(new NX::LRCPtrArray<Item, 1u, 0u>(3));
    ASSERT_EQ(list->GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE((*list)[i].IsNull()) << i;
    (*list)[1] = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    NX::RCPtr<NX::LRCPtrArray<Item, 1u, 0u>> second = list;
    list = nullptr;
    EXPECT_EQ(a->GetRefCount(), 2) << "the second owner keeps the list";
    EXPECT_EQ((*second)[1]->value, 1);
    NX::RCPtr<NX::LTaggableObject> asTaggable(second.Get());
    asTaggable->SetTag(NX::RCPtr<NX::LRefCountedObject>(new Item(5)));
    second = nullptr;
    EXPECT_EQ(a->GetRefCount(), 2) << "held as a taggable object";
    asTaggable = nullptr;
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST(NXRCPtrQueue, GrowsWhenFullAndKeepsOrder)
{
    NX::RCPtrQueue<Item> queue;
    EXPECT_THROW(queue.Pop(), std::runtime_error);
    int next = 0;
    int expected = 0;
    // Interleave pushes and pops so the ring is full at every head/tail phase.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 3; ++i)
            queue.Push(NX::RCPtr<Item>(new Item(next++)));
        EXPECT_EQ(queue.Pop()->value, expected++);
    }
    while (queue.GetCount() > 0)
        EXPECT_EQ(queue.Pop()->value, expected++);
    EXPECT_EQ(expected, next);
}

TEST(NXWrapper, WrappedValuesAreSharedAndCastBackSafely)
{
    struct Payload {
        int code = 0;
    };
    NX::RCPtr<NX::LWrapper<Payload>> wrapped(new NX::LWrapper<Payload>());
    wrapped->code = 5;
    NX::RCPtr<NX::LRefCountedObject> asBase(wrapped);
    NX::RCPtr<NX::LWrapper<Payload>> back(asBase);
    EXPECT_EQ(back.Get(), wrapped.Get());
    NX::RCPtr<NX::LHolder<int>> wrong(asBase);
    EXPECT_TRUE(wrong.IsNull());
    EXPECT_THROW(wrapped->CreateCopy(), std::logic_error);
    NX::RCPtr<NX::LRefCountedObject> text(new NX::LStringWrapper(NX::String("clip")));
    EXPECT_EQ(text->ToString(), NX::String("clip"));
}

} // namespace
