// The engine controls' name for the shared property value helpers.
#pragma once

#include "Rovuve/Translators/PropertyValues.h"

namespace ControlHelpers = PropertyValues;
