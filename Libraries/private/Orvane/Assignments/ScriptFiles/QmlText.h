#pragma once

// The QML text of a controller's device or assignment object, re-indented
// for people who open the saved script: leading blanks dropped, then one tab
// per brace open at the line's start (one fewer on a line starting with "}").
//
// Threads: pure functions over the text; the script thread calls them.

#include <QString>

#include <string>

namespace kivAssignments {

// What a device or assignment object offers: its QML source.
class QmlSourceObject
{
public:
    virtual ~QmlSourceObject() = default;
    virtual QString qmlSource() const = 0;
};

std::string formatQmlText(const QString& source);
std::string formatQmlText(const QmlSourceObject& object);

} // namespace kivAssignments
