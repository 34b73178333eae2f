#include "NetworkExchange.h"
