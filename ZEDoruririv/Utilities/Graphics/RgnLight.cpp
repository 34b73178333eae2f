#include "Utilities/Graphics/RgnLight.h"

#include "Debug/Assert.h"
#include "ObjectBase/Mutex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace NX {

namespace {

// Blocks are handed out and taken back in ring order, first in first out,
// without searching. Each slot is a block followed by one ring entry.
class NodePool {
public:
    static constexpr uint32_t kBlocks = 512;
    static constexpr std::size_t kBlockSize = sizeof(RgnLight::Node);
    static constexpr std::size_t kSlotSize = (kBlockSize + 4 + alignof(RgnLight::Node) - 1) / alignof(RgnLight::Node) * alignof(RgnLight::Node);

    RgnLight::Node* Alloc()
    {
        MutexLock lock(mMutex);
        if (mStats.peak == 0 && !mStore) {
            mStore.reset(new (std::align_val_t(alignof(RgnLight::Node))) unsigned char[kBlocks * kSlotSize]);
            for (uint32_t i = 0; i < kBlocks; ++i)
                RingEntry(i) = i;
            mFree = kBlocks;
            mRead = 0;
        }
        ++mStats.live;
        mStats.peak = std::max(mStats.peak, mStats.live);
        ++mStats.allocations;
        void* block;
        if (mFree > 0) {
            const uint32_t index = RingEntry(mRead);
            mRead = (mRead + 1) % kBlocks;
            --mFree;
            block = mStore.get() + std::size_t(index) * kSlotSize;
        } else {
            ++mStats.heapAllocations;
            block = ::operator new(kBlockSize);
        }
        return new (block) RgnLight::Node{};
    }

    void Free(RgnLight::Node* node)
    {
        if (!node)
            return;
        MutexLock lock(mMutex);
        const auto address = reinterpret_cast<std::uintptr_t>(node);
        const auto start = reinterpret_cast<std::uintptr_t>(mStore.get());
        const std::size_t slot = static_cast<std::size_t>(address - start) / kSlotSize;
        if (mStore && slot < kBlocks && mFree < kBlocks) {
            RingEntry((mRead + mFree) % kBlocks) = static_cast<uint32_t>(slot);
            ++mFree;
        } else {
            ::operator delete(node);
        }
        --mStats.live;
    }

    RgnLight::PoolStats Stats()
    {
        MutexLock lock(mMutex);
        RgnLight::PoolStats stats = mStats;
        stats.freeBlocks = mStore ? mFree : kBlocks;
        return stats;
    }

private:
    struct ArrayDelete {
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t(alignof(RgnLight::Node))); }
    };

    uint32_t& RingEntry(uint32_t i)
    {
        return *reinterpret_cast<uint32_t*>(mStore.get() + std::size_t(i) * kSlotSize + kBlockSize);
    }

    Mutex mMutex;
    std::unique_ptr<unsigned char[], ArrayDelete> mStore;
    uint32_t mFree = 0;
    uint32_t mRead = 0;
    RgnLight::PoolStats mStats;
};

NodePool& Pool()
{
    static NodePool pool;
    return pool;
}

bool RectsIntersect(const RgnLight::Rect& a, const RgnLight::Rect& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

} // namespace

RgnLight::Node* RgnLight::AllocNode() { return Pool().Alloc(); }
void RgnLight::FreeNode(Node* node) { Pool().Free(node); }
RgnLight::PoolStats RgnLight::GetPoolStats() { return Pool().Stats(); }

RgnLight& RgnLight::operator=(const RgnLight& other)
{
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

void RgnLight::Prepend(const Rect& r)
{
    Node* node = AllocNode();
    node->rect = r;
    node->next = mHead;
    mHead = node;
}

void RgnLight::AddRect(const Rect& r)
{
    if (r.IsEmpty())
        return;
    Subtract(r, nullptr);
    Prepend(r);
}

void RgnLight::Subtract(const Rect& s, RgnLight* collect)
{
    Node* prev = nullptr;
    Node* n = mHead;
    while (n) {
        Node* following = n->next;
        if (!RectsIntersect(n->rect, s)) {
            prev = n;
            n = following;
            continue;
        }
        Rect& r = n->rect;
        if (r.top < s.top) {
            Prepend(Rect{r.left, r.top, r.right, s.top});
            r.top = s.top;
        }
        if (s.bottom < r.bottom) {
            Prepend(Rect{r.left, s.bottom, r.right, r.bottom});
            r.bottom = s.bottom;
        }
        if (r.left < s.left) {
            Prepend(Rect{r.left, r.top, s.left, r.bottom});
            r.left = s.left;
        }
        if (s.right < r.right) {
            Prepend(Rect{s.right, r.top, r.right, r.bottom});
            r.right = s.right;
        }
        // Pieces were prepended, so a node without a visited predecessor may
        // no longer be the head.
        Node* before = prev;
        if (!before && mHead != n) {
            before = mHead;
            while (before->next != n)
                before = before->next;
        }
        if (before)
            before->next = following;
        else
            mHead = following;
        if (collect) {
            n->next = collect->mHead;
            collect->mHead = n;
        } else {
            FreeNode(n);
        }
        n = following;
    }
}

void RgnLight::SubtractRegion(const RgnLight& other, RgnLight* collect)
{
    for (const Node* n = other.mHead; n; n = n->next)
        Subtract(n->rect, collect);
}

void RgnLight::Intersect(const RgnLight& other)
{
    RgnLight inside;
    SubtractRegion(other, &inside);
    Clear();
    mHead = inside.mHead;
    inside.mHead = nullptr;
}

void RgnLight::CopyFrom(const RgnLight& other)
{
    for (const Node* n = other.mHead; n; n = n->next)
        Prepend(n->rect);
}

void RgnLight::Clear()
{
    while (mHead) {
        Node* next = mHead->next;
        FreeNode(mHead);
        mHead = next;
    }
}

void RgnLight::Offset(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (Node* n = mHead; n; n = n->next) {
        n->rect.left += dx;
        n->rect.right += dx;
        n->rect.top += dy;
        n->rect.bottom += dy;
    }
}

bool RgnLight::GetBounds(Rect& out) const
{
    out = Rect{};
    if (!mHead)
        return false;
    out = mHead->rect;
    for (const Node* n = mHead->next; n; n = n->next) {
        out.left = std::min(out.left, n->rect.left);
        out.top = std::min(out.top, n->rect.top);
        out.right = std::max(out.right, n->rect.right);
        out.bottom = std::max(out.bottom, n->rect.bottom);
    }
    return true;
}

int RgnLight::GetRectCount() const
{
    int count = 0;
    for (const Node* n = mHead; n; n = n->next)
        ++count;
    return count;
}

bool RgnLight::Equals(const RgnLight& other) const
{
    const Node* a = mHead;
    const Node* b = other.mHead;
    while (a && b) {
        if (!(a->rect == b->rect))
            return false;
        a = a->next;
        b = b->next;
    }
    return a == nullptr && b == nullptr;
}

bool RgnLight::Intersects(const Rect& r) const
{
    for (const Node* n = mHead; n; n = n->next)
        if (RectsIntersect(n->rect, r))
            return true;
    return false;
}

bool RgnLight::IntersectsRect(const RectT<double>& r, const PointT<double>& offset) const
{
    double left = r.x + offset.x;
    double top = r.y + offset.y;
    const double right = std::min(left + r.width, 2147483647.0);
    const double bottom = std::min(top + r.height, 2147483647.0);
    left = std::max(left, 0.0);
    top = std::max(top, 0.0);
    constexpr double epsilon = 2.220446049250313e-16;
    if (right - left <= epsilon || bottom - top <= epsilon)
        return false;
    auto round = [](double v) { return static_cast<int32_t>(std::trunc(v >= 0.0 ? v + 0.5 : v - 0.5)); };
    return Intersects(Rect{round(left), round(top), round(right), round(bottom)});
}

void RgnLight::ToRectArray(IArray<RectT<int>>& out) const
{
    out.RemoveAll();
    for (const Node* n = mHead; n; n = n->next)
        out.Add(RectT<int>(n->rect.left, n->rect.top, n->rect.right - n->rect.left, n->rect.bottom - n->rect.top));
}

void RgnLight::Normalize()
{
    if (!mHead)
        return;
    std::vector<Rect> rects;
    for (const Node* n = mHead; n; n = n->next)
        rects.push_back(n->rect);

    // Band edges: every top and bottom. Between two neighbouring edges the
    // covered columns are one band; rectangles never overlap, so a band's
    // pieces are disjoint and only need sorting and side-by-side merging.
    std::vector<int32_t> edges;
    for (const Rect& r : rects) {
        edges.push_back(r.top);
        edges.push_back(r.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<std::vector<Rect>> bands;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const int32_t top = edges[e], bottom = edges[e + 1];
        std::vector<Rect> band;
        for (const Rect& r : rects)
            if (r.top <= top && bottom <= r.bottom)
                band.push_back(Rect{r.left, top, r.right, bottom});
        if (band.empty())
            continue;
        std::sort(band.begin(), band.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });
        std::vector<Rect> merged;
        for (const Rect& r : band) {
            if (!merged.empty() && merged.back().right == r.left)
                merged.back().right = r.right;
            else
                merged.push_back(r);
        }
        bands.push_back(std::move(merged));
    }

    // A rectangle continues the one of the band above when both have the same
    // columns and touch.
    for (std::size_t b = 1; b < bands.size(); ++b) {
        for (Rect& lower : bands[b]) {
            for (auto it = bands[b - 1].begin(); it != bands[b - 1].end(); ++it) {
                if (it->bottom == lower.top && it->left == lower.left && it->right == lower.right) {
                    lower.top = it->top;
                    bands[b - 1].erase(it);
                    break;
                }
            }
        }
    }

    Clear();
    Node** tail = &mHead;
    for (const auto& band : bands) {
        for (const Rect& r : band) {
            Node* node = AllocNode();
            node->rect = r;
            *tail = node;
            tail = &node->next;
        }
    }
}

void RgnLight::RemoveNode(Node* node)
{
    Node* prev = nullptr;
    for (Node* n = mHead; n; prev = n, n = n->next) {
        if (n == node) {
            if (prev)
                prev->next = n->next;
            else
                mHead = n->next;
            FreeNode(n);
            return;
        }
        if (RectsIntersect(n->rect, node->rect))
            NX_JASSERTFALSE;
    }
    NX_JASSERTFALSE;
}

} // namespace NX
