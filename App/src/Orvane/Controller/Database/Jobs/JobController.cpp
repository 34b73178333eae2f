#include "JobController.h"
