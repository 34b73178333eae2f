#include "StreamingControllers.h"
