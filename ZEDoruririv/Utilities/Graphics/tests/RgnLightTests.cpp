#include "Debug/Assert.h"
#include "Utilities/Graphics/RgnLight.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using NX::RgnLight;
using Rect = RgnLight::Rect;

std::vector<Rect> Rects(const RgnLight& region)
{
    std::vector<Rect> out;
    for (const RgnLight::Node* n = region.GetHead(); n; n = n->next)
        out.push_back(n->rect);
    return out;
}

long Area(const RgnLight& region)
{
    long area = 0;
    for (const Rect& r : Rects(region))
        area += long(r.right - r.left) * (r.bottom - r.top);
    return area;
}

bool Overlapping(const RgnLight& region)
{
    const auto rects = Rects(region);
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const Rect& a = rects[i];
            const Rect& b = rects[j];
            if (std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom))
                return true;
        }
    return false;
}

TEST(NXRgnLight, UnionNormalizesIntoBands)
{
    struct Case {
        std::vector<Rect> added;
        std::vector<Rect> normalized;
    } cases[] = {
        {{{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {{{0, 0, 5, 10}, {5, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {{{0, 0, 10, 5}, {0, 5, 10, 10}}, {{0, 0, 10, 10}}},
        {{{20, 0, 30, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {{{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {{{0, 0, 10, 10}, {3, 3, 4, 4}}, {{0, 0, 10, 10}}},
        {{{20, 5, 30, 15}, {0, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 5, 30, 15}}}, // split into bands, then merged back
    };
    for (const Case& c : cases) {
        RgnLight region;
        long expectedArea = 0;
        for (const Rect& r : c.added)
            region.AddRect(r);
        for (const Rect& r : c.normalized)
            expectedArea += long(r.right - r.left) * (r.bottom - r.top);
        EXPECT_FALSE(Overlapping(region));
        EXPECT_EQ(Area(region), expectedArea);
        region.Normalize();
        EXPECT_EQ(Rects(region), c.normalized);
    }
}

TEST(NXRgnLight, EmptyInputsChangeNothing)
{
    RgnLight region;
    region.AddRect(5, 5, 5, 10);
    EXPECT_TRUE(region.IsEmpty());
    Rect bounds{1, 2, 3, 4};
    EXPECT_FALSE(region.GetBounds(bounds));
    EXPECT_EQ(bounds, Rect{});

    region.AddRect(0, 0, 4, 4);
    region.Offset(0, 0);
    EXPECT_EQ(Rects(region), (std::vector<Rect>{{0, 0, 4, 4}}));
    region.Offset(3, -1);
    EXPECT_EQ(Rects(region), (std::vector<Rect>{{3, -1, 7, 3}}));
}

TEST(NXRgnLight, SubtractCollectsTheRemovedPartsAndIntersectKeepsThem)
{
    RgnLight region;
    region.AddRect(0, 0, 100, 100);
    RgnLight removed;
    region.Subtract(Rect{25, 25, 75, 75}, &removed);
    EXPECT_EQ(Area(region), 10000 - 2500);
    EXPECT_EQ(Rects(removed), (std::vector<Rect>{{25, 25, 75, 75}}));
    EXPECT_FALSE(region.Intersects(Rect{30, 30, 70, 70}));
    EXPECT_TRUE(region.Intersects(Rect{20, 20, 26, 26}));

    RgnLight other;
    other.AddRect(50, 0, 200, 10);
    region.Intersect(other);
    EXPECT_EQ(Area(region), 500);
    Rect bounds;
    ASSERT_TRUE(region.GetBounds(bounds));
    EXPECT_EQ(bounds, (Rect{50, 0, 100, 10}));

    RgnLight far;
    far.AddRect(1000, 1000, 1010, 1010);
    region.Intersect(far);
    EXPECT_TRUE(region.IsEmpty());
}

TEST(NXRgnLight, CopyEqualsAndRectArray)
{
    RgnLight a;
    a.AddRect(0, 0, 10, 10);
    a.AddRect(20, 20, 30, 25);
    RgnLight b(a);
    EXPECT_EQ(b.GetRectCount(), 2);
    // CopyFrom prepends, so the copy holds the list in reverse order.
    EXPECT_FALSE(a.Equals(b));
    RgnLight c;
    c = b;
    EXPECT_TRUE(a.Equals(c));

    NX::Array<NX::RectT<int>> out;
    out.Add(NX::RectT<int>(9, 9, 9, 9));
    a.ToRectArray(out);
    ASSERT_EQ(out.GetCount(), 2u);
    EXPECT_EQ(*out.GetAt(0), NX::RectT<int>(20, 20, 10, 5));
    EXPECT_EQ(*out.GetAt(1), NX::RectT<int>(0, 0, 10, 10));
}

TEST(NXRgnLight, IntersectsRectClampsToThePositiveQuadrant)
{
    RgnLight region;
    region.AddRect(0, 0, 10, 10);
    struct Case {
        NX::RectT<double> r;
        NX::PointT<double> offset;
        bool expected;
    } cases[] = {
        {{2, 2, 0, 5}, {0, 0}, false},
        {{-20, -20, 10, 10}, {0, 0}, false},
        {{-20, -20, 25, 25}, {0, 0}, true},
        {{5, 5, 1, 1}, {20, 0}, false},
        {{5, 5, 1, 1}, {-2, -2}, true},
        {{9.6, 0, 5, 5}, {0, 0}, false}, // 9.6 rounds to 10: no overlap
    };
    for (const Case& c : cases)
        EXPECT_EQ(region.IntersectsRect(c.r, c.offset), c.expected) << c.r.x << "," << c.r.y;
}

TEST(NXRgnLight, PoolFallsBackToTheHeapBeyondItsBlocks)
{
    const auto before = RgnLight::GetPoolStats();
    std::vector<RgnLight::Node*> nodes;
    const uint32_t available = before.freeBlocks;
    for (uint32_t i = 0; i < available; ++i)
        nodes.push_back(RgnLight::AllocNode());
    EXPECT_EQ(RgnLight::GetPoolStats().freeBlocks, 0u);
    RgnLight::Node* extra = RgnLight::AllocNode();
    EXPECT_EQ(RgnLight::GetPoolStats().heapAllocations, before.heapAllocations + 1);
    EXPECT_EQ(extra->next, nullptr);
    RgnLight::FreeNode(extra);
    EXPECT_EQ(RgnLight::GetPoolStats().freeBlocks, 0u);
    for (auto* node : nodes)
        RgnLight::FreeNode(node);
    EXPECT_EQ(RgnLight::GetPoolStats().freeBlocks, available);
    EXPECT_EQ(RgnLight::GetPoolStats().live, before.live);
}

TEST(NXRgnLight, RemovingAForeignNodeOnlyReports)
{
    RgnLight region;
    region.AddRect(0, 0, 10, 10);
    RgnLight::Node* foreign = RgnLight::AllocNode();
    foreign->rect = Rect{50, 50, 60, 60};
    const auto before = NX::GetAssertionCount();
    region.RemoveNode(foreign);
    EXPECT_EQ(NX::GetAssertionCount(), before + 1);
    EXPECT_EQ(region.GetRectCount(), 1);
    RgnLight::FreeNode(foreign);
}

} // namespace
