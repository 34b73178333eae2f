#pragma once
// The measuring half of the renderer, which fonts and text layout need
// without drawing anything. The application frame names the process's
// measurement renderer once at start-up; fonts and text layout ask for it
// on first use.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Storage/StringT.h"

#include <functional>

namespace NX {

class LFont;

class LMeasurementRenderer : public virtual LRefCountedObject {
public:
    // Whole pixels; ascent is negative (above the baseline). 0 on success.
    virtual int GetFontMetrics(const RCPtr<const LFont>& font, int* height, int* ascent, int* descent) = 0;
    // Relative to the baseline at x = 0: (0, ascent, width, height); an
    // empty text gives (0, 0, 0, 0).
    virtual RectT<float> MeasureText(const StringT<char, unsigned short>& text, const RCPtr<const LFont>& font) = 0;
    ~LMeasurementRenderer() override = default;
};

using MeasurementRendererSource = std::function<RCPtr<LMeasurementRenderer>()>;

// UI thread only. An empty source means no application object: measuring
// then reports its failure.
void SetMeasurementRendererSource(MeasurementRendererSource source);
RCPtr<LMeasurementRenderer> GetMeasurementRenderer();

} // namespace NX
