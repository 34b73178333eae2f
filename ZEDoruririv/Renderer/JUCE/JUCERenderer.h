#pragma once
// The renderer on juce::Graphics (renderer type 3). It draws with the
// graphics of the innermost open JUCE render context, keeps that graphics
// object's origin and clip in step with the render state, and caches what is
// expensive per frame: bitmaps scaled or tiled to a destination size, paths
// built from polylines, and font pixel heights. UI thread only.

#include "Renderer/JUCE/JUCERenderContextInfo.h"
#include "Renderer/JUCE/PurgableObjectCache.h"
#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/Font.h"

#include <cstdint>
#include <memory>

namespace juce {
class Font;
class Path;
class PathStrokeType;
}

namespace NX {

class LJUCERenderer : public LRenderer {
public:
    // Milliseconds; the bitmap cache is purged when five minutes passed.
    using TickSource = uint32_t (*)();
    static void SetTickSource(TickSource source);

    class LCachedBitmap : public virtual LRefCountedObject {
    public:
        explicit LCachedBitmap(const juce::Image& image);
        ~LCachedBitmap() override;
        std::unique_ptr<juce::Image> image;
    };
    class LGraphicsPath : public virtual LRefCountedObject {
    public:
        LGraphicsPath();
        ~LGraphicsPath() override;
        std::unique_ptr<juce::Path> path;
        std::unique_ptr<juce::PathStrokeType> stroke;
    };
    class LCachedNativeFont : public virtual LRefCountedObject {
    public:
        float pixelHeight = 12.0f;
    };

    template <unsigned Bits>
    struct CashableBitmapDescriptor {
        RCPtr<LBitmap> bitmap;
        int width = 0;
        int height = 0;
        friend bool operator==(const CashableBitmapDescriptor& a, const CashableBitmapDescriptor& b)
        {
            return a.bitmap.Get() == b.bitmap.Get() && a.width == b.width && a.height == b.height;
        }
    };
    using BitmapKey = CashableBitmapDescriptor<8u>;

    struct BitmapTraits {
        static BitmapKey GetKey(const BitmapKey& source) { return source; }
        static uint32_t GetBucket(const BitmapKey& key)
        {
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key.bitmap ? key.bitmap->GetImageHandle() : nullptr) >> 4);
        }
    };
    struct PathTraits {
        static intptr_t GetKey(const PolylineT<float>& source) { return source.GetHandle(); }
        static uint32_t GetBucket(intptr_t key) { return static_cast<uint32_t>(static_cast<uintptr_t>(key) >> 4); }
    };
    struct FontTraits {
        static StringT<char, unsigned short> GetKey(const RCPtr<const LFont>& font);
        static uint32_t GetBucket(const StringT<char, unsigned short>&) { return 0; }
    };

    using BitmapCache = PurgableObjectCache<LCachedBitmap, BitmapKey, BitmapKey, BitmapTraits>;
    using PathCache = PurgableObjectCache<LGraphicsPath, PolylineT<float>, intptr_t, PathTraits>;
    using FontCache = PurgableObjectCache<LCachedNativeFont, RCPtr<const LFont>, StringT<char, unsigned short>, FontTraits>;

    LJUCERenderer();
    ~LJUCERenderer() override;

    int GetFontMetrics(const RCPtr<const LFont>& font, int* height, int* ascent, int* descent) override;
    RectT<float> MeasureText(const StringT<char, unsigned short>& text, const RCPtr<const LFont>& font) override;

    int GetRendererType() const override { return kJuceRenderer; }
    NXRESULT CreateRenderContext(const RectT<int>& bounds, void* nativeTarget, bool offscreen,
                                 RCPtr<LRenderContextInfo>& out) override;
    NXRESULT RenderStart(const RCPtr<LRenderContextInfo>& context) override;
    NXRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context) override;
    void DrawText(const StringT<char, unsigned short>& text, const RCPtr<const LFont>& font, const PointT<int>& position,
                  const Color& colour) override;
    void DrawRect(const RectT<int>& rect, const Color& colour, float thickness) override;
    void FillRect(const RectT<int>& rect, const Color& colour, bool flag) override;
    void ClearRect(const RectT<int>& rect) override;
    void FillAndFrameRect(const RectT<int>& rect, const Color& fill, const Color& frame, float thickness) override;
    void FillRectList(const RectList& list, const PointT<double>& offset) override;
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const Color& colour, float thickness) override;
    void DrawLineSegments(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                          const PointT<float>& scale, bool keep) override;
    void DrawPolyline(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                      const PointT<float>& scale, bool keep) override;
    void DrawPolygon(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                     const PointT<float>& scale, bool keep) override;
    void FillPolygon(PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                     const PointT<float>& scale, bool keep) override;
    void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& destination, int resizeType) override;
    NXRESULT DrawRenderContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& destination,
                               const RectT<int>& sourceRect) override;
    NXRESULT ScrollRenderContext(const RCPtr<LRenderContextInfo>& context, const PointT<int>& offset) override;
    void SetClipRect(const RectT<double>& rect) override;
    void TranslateOrigin(const PointT<double>& offset) override;

    const BitmapCache& GetBitmapCache() const { return mBitmapCache; }
    const PathCache& GetPathCache() const { return mPathCache; }
    int GetPathBuildCount() const { return mPathBuilds; }

private:
    enum class PathOp { kSegments, kPolyline, kPolygon, kFill };
    void DrawPath(PathOp op, PolylineT<float>& line, const Color& colour, const PointT<float>& offset,
                  const PointT<float>& scale, bool keep);
    juce::Font MakeFont(const RCPtr<const LFont>& font);
    juce::Graphics* CurrentGraphics() const;
    float CurrentOpacity() const;
    void ApplyOriginAndClip();

    RCPtr<LJUCERenderContextInfo> mCurrent;
    BitmapCache mBitmapCache;
    PathCache mPathCache;
    FontCache mFontCache;
    uint32_t mLastPurgeTime;
    int mPathBuilds = 0;
};

} // namespace NX
