#include "kivUtils/KivLogging.h"

Q_LOGGING_CATEGORY(lcKivThread, "kiv.thread", QtWarningMsg)
