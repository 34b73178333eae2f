#include "Orvane/Controller/Database/Jobs/JobController.h"
