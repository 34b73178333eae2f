#pragma once
// Geometry values of the framework and the polyline the renderer strokes or
// fills. A polyline remembers whether it changed since the renderer last built
// a path from it, so the path is rebuilt only when needed.

#include "Debug/Assert.h"
#include "Utilities/Storage/NXArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace NX {

template <class T>
struct PointT {
    T x{};
    T y{};
    PointT() = default;
    PointT(T px, T py) : x(px), y(py) {}
    friend bool operator==(const PointT& a, const PointT& b) { return a.x == b.x && a.y == b.y; }
    friend bool operator!=(const PointT& a, const PointT& b) { return !(a == b); }
    PointT operator+(const PointT& o) const { return PointT(x + o.x, y + o.y); }
    PointT operator-(const PointT& o) const { return PointT(x - o.x, y - o.y); }
    PointT& operator+=(const PointT& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
};

template <class T>
struct SizeT {
    T width{};
    T height{};
    SizeT() = default;
    SizeT(T w, T h) : width(w), height(h) {}
    friend bool operator==(const SizeT& a, const SizeT& b) { return a.width == b.width && a.height == b.height; }
};

template <class T>
struct RectT {
    T x{};
    T y{};
    T width{};
    T height{};
    RectT() = default;
    RectT(T px, T py, T w, T h) : x(px), y(py), width(w), height(h) {}
    T Right() const { return x + width; }
    T Bottom() const { return y + height; }
    friend bool operator==(const RectT& a, const RectT& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const RectT& a, const RectT& b) { return !(a == b); }
};

// Intersection as the clip code uses it: left and top are the larger, right
// and bottom the smaller of the two. True when both extents exceed the double
// epsilon; the (possibly negative) extents are written either way.
inline bool IntersectRect(RectT<double>& out, const RectT<double>& a, const RectT<double>& b)
{
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.Right(), b.Right());
    const double bottom = std::min(a.Bottom(), b.Bottom());
    out = RectT<double>(left, top, right - left, bottom - top);
    constexpr double epsilon = 2.220446049250313e-16;
    return out.width > epsilon && out.height > epsilon;
}

template <class T>
class PolylineT : public Array<PointT<T>> {
public:
    using Point = PointT<T>;
    using Base = Array<PointT<T>>;

    PolylineT() = default;
    PolylineT(const PolylineT&) = default;
    PolylineT& operator=(const PolylineT& other)
    {
        Base::operator=(other);
        mLineThickness = other.mLineThickness;
        mChanged = true;
        return *this;
    }
    ~PolylineT() override = default;

    NXRESULT Insert(uint32_t index, const Point& point) override
    {
        mChanged = true;
        return Base::Insert(index, point);
    }
    NXRESULT RemoveAt(uint32_t index, Point& out) override
    {
        mChanged = true;
        return Base::RemoveAt(index, out);
    }
    NXRESULT SetCount(uint32_t count) override
    {
        mChanged = true;
        return Base::SetCount(count);
    }
    NXRESULT InsertEmpty(uint32_t index, uint32_t count) override
    {
        mChanged = true;
        return Base::InsertEmpty(index, count);
    }
    NXRESULT RemoveRange(uint32_t index, uint32_t count) override
    {
        mChanged = true;
        return Base::RemoveRange(index, count);
    }
    NXRESULT RemoveAll() override
    {
        mLineThickness = 1.0f;
        return SetCount(0) == 0 ? NX_OK : NX_E_FAIL;
    }

    const Point& GetPoint(uint32_t index) const { return *this->GetAt(index); }

    // Bit 0 of flags: skip a point within half a unit of the last one.
    void AddPoint(const Point& p, uint32_t flags)
    {
        const uint32_t count = this->GetCount();
        if (count > 0 && (flags & 1u)) {
            const Point& q = *this->GetAt(count - 1);
            const T half = static_cast<T>(0.5);
            const T lowX = p.x - half;
            const T lowY = p.y - half;
            if (lowX <= q.x && q.x < lowX + static_cast<T>(1) && lowY <= q.y && q.y < lowY + static_cast<T>(1))
                return;
        }
        mChanged = true;
        this->Add(p);
    }
    void AddPoint(T x, T y, uint32_t flags) { AddPoint(Point(x, y), flags); }

    void SetPoint(uint32_t index, const Point& p)
    {
        if (index >= this->GetCount()) {
            NX_JASSERTFALSE;
            return;
        }
        *this->GetAt(index) = p;
        mChanged = true;
    }

    // A negative index appends. An index past the end inserts nothing.
    void InsertPoints(int index, const IArray<Point>& source, const Point& offset)
    {
        const uint32_t at = index < 0 ? this->GetCount() : static_cast<uint32_t>(index);
        const uint32_t n = source.GetCount();
        mChanged = true;
        if (n == 0)
            return;
        if (NX_FAILED(InsertEmpty(at, n))) {
            NX_JASSERTFALSE;
            return;
        }
        // The source may be this polyline: read through the data after the
        // room was made, from the shifted positions.
        Base copy;
        copy.SetCount(n);
        const Point* from = source.GetData();
        if (static_cast<const void*>(&source) == static_cast<const void*>(this)) {
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t original = i < at ? i : i + n;
                *copy.GetAt(i) = *this->GetAt(original);
            }
        } else {
            for (uint32_t i = 0; i < n; ++i)
                *copy.GetAt(i) = from[i];
        }
        for (uint32_t i = 0; i < n; ++i)
            *this->GetAt(at + i) = *copy.GetAt(i) + offset;
    }

    void Offset(const Point& delta, uint32_t first)
    {
        mChanged = true;
        for (int64_t i = static_cast<int64_t>(this->GetCount()) - 1; i >= static_cast<int64_t>(first); --i)
            *this->GetAt(static_cast<uint32_t>(i)) += delta;
    }

    void Close()
    {
        const uint32_t n = this->GetCount();
        if (n == 0)
            return;
        SetCount(n + 1);
        *this->GetAt(n) = *this->GetAt(0);
    }

    RectT<T> GetBounds() const
    {
        const uint32_t n = this->GetCount();
        if (n == 0)
            return RectT<T>();
        T minX = GetPoint(0).x, maxX = minX, minY = GetPoint(0).y, maxY = minY;
        for (uint32_t i = 1; i < n; ++i) {
            const Point& p = GetPoint(i);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        return RectT<T>(minX, minY, maxX - minX, maxY - minY);
    }

    // Seven points from p toward q bending at corner, in 16.16 fixed point.
    void AddCorner(const Point& p, const Point& q, const Point& corner)
    {
        const uint32_t start = this->GetCount();
        const Point origin(static_cast<T>(std::trunc(std::min(p.x, q.x))), static_cast<T>(std::trunc(std::min(p.y, q.y))));
        auto fixed = [](double v) { return static_cast<int32_t>(std::trunc(v * 65536.0)); };
        const int32_t px = fixed(double(p.x) - double(origin.x)), py = fixed(double(p.y) - double(origin.y));
        const int32_t qx = fixed(double(q.x) - double(origin.x)), qy = fixed(double(q.y) - double(origin.y));
        const int32_t kx = fixed(double(corner.x) - double(origin.x)), ky = fixed(double(corner.y) - double(origin.y));
        int32_t dx = kx - qx;
        const int32_t ax = kx - px;
        int32_t ex = ax - (ax >> 7) - (ax >> 15) - (ax >> 22) + (dx >> 3);
        const int32_t bx = px - dx + 32768;
        int32_t dy = ky - qy;
        const int32_t ay = ky - py;
        int32_t ey = ay - (ay >> 7) - (ay >> 15) - (ay >> 22) + (dy >> 3);
        const int32_t by = py - dy + 32768;
        for (int i = 0; i < 7; ++i) {
            AddPoint(Point(static_cast<T>(double(bx + dx) / 65536.0), static_cast<T>(double(by + dy) / 65536.0)), 1u);
            ex -= dx >> 2;
            ey -= dy >> 2;
            dx += ex >> 2;
            dy += ey >> 2;
        }
        Offset(origin, start);
    }

    void AddRoundedRect(T x, T y, T w, T h, T r)
    {
        const T right = x + (w - 1);
        const T bottom = y + (h - 1);
        AddCorner(Point(x, y + r), Point(x + r, y), Point(x, y));
        AddCorner(Point(right - r, y), Point(right, y + r), Point(right, y));
        AddCorner(Point(right, bottom - r), Point(right - r, bottom), Point(right, bottom));
        AddCorner(Point(x + r, bottom), Point(x, bottom - r), Point(x, bottom));
        Close();
    }

    // Axis 0 mirrors x about the value, any other axis mirrors y.
    void AppendMirrored(PolylineT& target, int axis, T value) const
    {
        for (int64_t i = static_cast<int64_t>(this->GetCount()) - 1; i >= 0; --i) {
            Point p = GetPoint(static_cast<uint32_t>(i));
            if (axis == 0)
                p.x = 2 * value - p.x;
            else
                p.y = 2 * value - p.y;
            target.AddPoint(p, 0u);
        }
    }

    const Point* GetPointData() const
    {
        const Point* first = this->GetAt(0);
        const Point* second = this->GetAt(1);
        NX_JASSERT(second == first + 1);
        return first;
    }

    bool TakeChanged()
    {
        const bool changed = mChanged;
        mChanged = false;
        return changed;
    }
    bool IsChanged() const { return mChanged; }

    float GetLineThickness() const { return mLineThickness; }
    void SetLineThickness(float value)
    {
        mLineThickness = value;
        mChanged = true;
    }

    // The key under which the renderer caches the path built from this polyline.
    intptr_t GetHandle() const { return reinterpret_cast<intptr_t>(this); }

private:
    float mLineThickness = 1.0f;
    bool mChanged = true;
};

} // namespace NX
