#pragma once
// The skin's colour description of a visual part, as the bitmap colouring
// reads it: a solid colour or a gradient between two colours.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/Color.h"

namespace NX {

class LColorizer : public virtual LRefCountedObject {
public:
    enum Kind : int { kSolid = 0, kLinearGradient = 1, kRadialGradient = 2 };

    int kind = kSolid;
    Color color1;
    Color color2;
    // Fractions of the target's width and height.
    PointT<float> startPoint;
    PointT<float> endPoint;

    bool IsSolid() const { return kind == kSolid || color1 == color2; }
};

} // namespace NX
