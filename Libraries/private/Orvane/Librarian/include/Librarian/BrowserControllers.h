#pragma once

// The browser's filter box and proxy models as QML sees them. Main thread.
// The library root and the collection controllers are LibraryBrowser's
// (Librarian/src/Controllers).

// FilterBoxController, HierarchyFilterModel and HumanizedSortModel live with
// the other browser controllers in LibraryBrowser (Librarian/src/Controllers).
