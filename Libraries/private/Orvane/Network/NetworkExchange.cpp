#include "Network/NetworkExchange.h"
