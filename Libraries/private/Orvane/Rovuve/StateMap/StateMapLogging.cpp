#include "Rovuve/StateMap/StateMapLogging.h"

Q_LOGGING_CATEGORY(lcStateMap, "kiv.statemap", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStateMapTranslator, "kiv.statemap.translator", QtWarningMsg)
