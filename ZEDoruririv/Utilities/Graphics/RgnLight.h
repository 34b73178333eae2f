#pragma once
// A region of non-overlapping integer rectangles in a singly linked list, the
// area bookkeeping of repaints. Nodes come from one process-wide pool of 512
// blocks (heap only beyond that), so regions are built and dropped at every
// paint without heap traffic. A region belongs to one thread at a time; the
// pool is shared and locked.

#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Storage/IArray.h"

#include <cstdint>

namespace NX {

class RgnLight {
public:
    // left, top, right, bottom; right and bottom exclusive.
    struct Rect {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        bool IsEmpty() const { return left >= right || top >= bottom; }
        friend bool operator==(const Rect& a, const Rect& b)
        {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        }
    };
    struct Node {
        Rect rect;
        Node* next = nullptr;
    };

    struct PoolStats {
        uint64_t allocations = 0;
        uint64_t heapAllocations = 0;
        int64_t live = 0;
        int64_t peak = 0;
        uint32_t freeBlocks = 0;
    };

    RgnLight() = default;
    RgnLight(const RgnLight& other) { CopyFrom(other); }
    RgnLight& operator=(const RgnLight& other);
    ~RgnLight() { Clear(); }

    void AddRect(const Rect& r);
    void AddRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { AddRect(Rect{left, top, right, bottom}); }
    // With a collect list the removed parts are moved there.
    void Subtract(const Rect& r, RgnLight* collect = nullptr);
    void SubtractRegion(const RgnLight& other, RgnLight* collect = nullptr);
    void Intersect(const RgnLight& other);
    // Prepends copies of the other region's rectangles.
    void CopyFrom(const RgnLight& other);
    void Clear();
    void Offset(int32_t dx, int32_t dy);
    bool GetBounds(Rect& out) const;
    int GetRectCount() const;
    bool Equals(const RgnLight& other) const;
    bool Intersects(const Rect& r) const;
    bool IntersectsRect(const RectT<double>& r, const PointT<double>& offset) const;
    void ToRectArray(IArray<RectT<int>>& out) const;
    // Bands sorted by top, rectangles of a band sorted by left, touching
    // rectangles merged side by side and between bands.
    void Normalize();
    void RemoveNode(Node* node);
    bool IsEmpty() const { return mHead == nullptr; }
    const Node* GetHead() const { return mHead; }

    static Node* AllocNode();
    static void FreeNode(Node* node);
    static PoolStats GetPoolStats();

private:
    void Prepend(const Rect& r);

    Node* mHead = nullptr;
};

} // namespace NX
