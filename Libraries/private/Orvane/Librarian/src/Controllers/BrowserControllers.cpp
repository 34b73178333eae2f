#include "Librarian/BrowserControllers.h"
