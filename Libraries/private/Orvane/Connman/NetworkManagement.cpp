#include "Connman/NetworkManagement.h"
