#include "Rovuve/Controls/ExternalChangeGuard.h"

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"

namespace channelcontrols {

bool ignoredExternalChange(Property* property)
{
    const auto c = property->getTranslator<ExternalControllerTranslator>();
    if (!c)
        return false;
    if (c->lastChangeType() > kLastApplyingKind)
        return true;
    // Only continuous values carry a take-over type.
    const auto n = property->getTranslator<NormalizedFloatTranslator>();
    return n && n->lastTakeOverType() > kLastApplyingKind;
}

} // namespace channelcontrols
