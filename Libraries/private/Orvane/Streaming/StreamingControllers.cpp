#include "Streaming/StreamingControllers.h"
