#include "Librarian/LibraryModels.h"
