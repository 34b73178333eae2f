#include "Rovuve/StateMapQml/StateMapQmlLogging.h"

Q_LOGGING_CATEGORY(lcThreadAwareProperty, "kiv.statemap.threadawareproperty", QtWarningMsg)
