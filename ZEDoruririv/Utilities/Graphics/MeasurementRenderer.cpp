#include "Utilities/Graphics/MeasurementRenderer.h"

namespace NX {

namespace {
MeasurementRendererSource& Source()
{
    static MeasurementRendererSource source;
    return source;
}
} // namespace

void SetMeasurementRendererSource(MeasurementRendererSource source) { Source() = std::move(source); }

RCPtr<LMeasurementRenderer> GetMeasurementRenderer()
{
    const auto& source = Source();
    return source ? source() : RCPtr<LMeasurementRenderer>();
}

} // namespace NX
