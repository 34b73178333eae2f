#pragma once
// The rectangle of a control from its layout rules: position and size per
// axis, X first, relative to the parent, its client area or a named sibling
// (for a top-level control the screen, its client size and a fallback
// origin). The minimum and maximum rules run after it (LControl::ApplyMinSize,
// LControl::ApplyMaxSize), so a maximum always wins over a minimum.

#include "ControlBase/ControlDescriptor.h"
#include "Utilities/Graphics/CTTypes.h"

namespace NX {

class LControl;

// Halves away from zero, through a 64-bit integer; values beyond its range are
// already whole and come back unchanged.
double LayoutRound(double value);

// 0, or 0x80000003 for a null descriptor (out is then not written).
NXRESULT CalcRectangle(const RCPtr<LLayoutDescriptor>& layout, const RCPtr<LControl>& parent,
                       const RectT<double>& screenRect, const SizeT<double>& clientSize,
                       const PointT<double>& fallbackOrigin, RectT<double>& out);

} // namespace NX
