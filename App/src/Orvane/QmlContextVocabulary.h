#pragma once

#include <QString>

#include <utility>
#include <vector>

class QQmlContext;

// The words the skin and the controllers share, published once to QML as
// context properties of the root context: the browser's focus areas
// ("FocusArea…"), the sidebar's collection names and categories
// ("CollectionName…", "CollectionCategory…"), the drag-and-drop formats
// ("MimeType…", "MimeDataSeparator"), the drum and clip set file extensions,
// the track kinds and the deck layout names. Main thread (the GUI's set-up).
namespace QmlContextVocabulary
{
using Entry = std::pair<const char*, QString>; // context property name, value

const std::vector<Entry>& focusAreas();
const std::vector<Entry>& collections();
const std::vector<Entry>& mimeTypes();
const std::vector<Entry>& contentNames();

void publish(QQmlContext* context);
} // namespace QmlContextVocabulary
