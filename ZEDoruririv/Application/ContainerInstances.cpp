// The container instances over the element types of the application frame,
// the control core it drives and the graphics it paints with, compiled in
// full once here so that every operation of each instance is built, not only
// the ones a caller happens to use.

#include "Application/FrameworkApp.h"
#include "ControlBase/Control.h"
#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/KeyParams.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/CTTypes.h"
#include "Utilities/Graphics/Font.h"

namespace NX {

// Value arrays: the polylines of the graphics utilities.
template class Array<PointT<float>>;
template class Array<PointT<double>>;
template class PolylineT<float>;
template class PolylineT<double>;

// Arrays of counted pointers.
template class ConstRCPtrArray<IRootWindow, 1u, 0u>;
template class RCPtrArray<IRootWindow, 1u, 0u>;
template class RCPtrArray<LNotificationCenter, 1u, 0u>;
template class RCPtrArray<LFont, 1u, 0u>;
template class ConstRCPtrArray<LBitmap, 1u, 0u>;
template class ConstRCPtrArray<LControl, 1u, 0u>;
template class RCPtrArray<LControl, 1u, 0u>;
template class RCPtrArray<LControlDescriptor, 1u, 0u>;
template class RCPtrArray<LLookDescriptor, 1u, 0u>;
template class LRCPtrArray<LLookDescriptor, 1u, 0u>;
template class RCPtrArray<LKeyParam, 256u, 256u>;

} // namespace NX
