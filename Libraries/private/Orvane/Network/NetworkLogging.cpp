#include "Network/NetworkLogging.h"

Q_LOGGING_CATEGORY(lcNetworkLink, "kiv.network.link", QtWarningMsg)
