// Device and assignment scripts come from the drives as QML text. Before the
// engine sees one, its comments are dropped and its object structure is parsed
// into a tree of plain values; the text the engine gets, and the text written
// back on save, is printed from that tree. JavaScript is not parsed: bodies,
// handler blocks and bindings travel as opaque text, bounded by balanced
// braces, brackets and line ends; a literal (in double or single quotes or
// backticks) hides what it holds, so a brace in a string closes nothing.
// Reading takes time linear in the text, and a saved tree loads again to a
// tree that saves to the same text.
//
// Threads: no shared state; every controller's script thread calls these on
// its own data.
#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>
#include <vector>

namespace kivAssignments::Serializer
{
enum ValueKind : std::int32_t { NoValue = -1, TextValue = 0, ComponentValue = 1, ArrayValue = 2 };

struct Property;

struct Array
{
    std::vector<Property> elements;
};

struct Function
{
    std::string name;
    std::string parameters; // without any whitespace
    std::string body;       // braces included
};

struct Behavior
{
    std::string type;
    std::string property;
    std::string body; // braces included
};

struct Component
{
    std::string name;
    std::vector<Property> properties;
    std::vector<Function> functions;
    std::vector<Component> children;
    std::vector<Behavior> behaviors;
    std::vector<std::string> imports; // the root's only
};

struct Property
{
    std::string name;
    std::string type;
    std::string value;
    Component component;
    Array array;
    ValueKind kind = NoValue;
    bool isProperty = false;
    bool isReadonly = false;
};
} // namespace kivAssignments::Serializer

Q_DECLARE_METATYPE(kivAssignments::Serializer::Component*)

namespace kivAssignments
{
// On false `tree` is untouched and `errorText` holds the rest of the text from
// the point where parsing gave up.
bool preprocessAssignmentQml(const std::string& source, Serializer::Component& tree, std::string& errorText);

std::string componentToQml(const Serializer::Component& component, bool inlineValue);
std::string propertyValueToQml(const Serializer::Property& property);
// One tab per open brace; what the engine runs and what is saved.
std::string formatAssignmentQml(const Serializer::Component& root);

void registerSerializerMetaType();
} // namespace kivAssignments
