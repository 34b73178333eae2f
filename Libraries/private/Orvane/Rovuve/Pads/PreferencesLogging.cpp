#include "Rovuve/Pads/PreferencesLogging.h"

Q_LOGGING_CATEGORY(lcPreferences, "orvane.preferences")
