#include "NetworkManagement.h"
