#include "Assignments/AssignmentSource.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace kivAssignments;
using Serializer::Component;

namespace
{
struct Case
{
    const char* what;
    std::string source;
    bool ok;
    // The printed script on success, the error text on failure.
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class AssignmentSourceCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(AssignmentSourceCases, PrintsOrFails)
{
    const Case& c = GetParam();
    Component tree;
    tree.name = "Untouched";
    std::string error;
    ASSERT_EQ(preprocessAssignmentQml(c.source, tree, error), c.ok) << c.what << "\nerror: " << error;
    if (c.ok) {
        EXPECT_EQ(formatAssignmentQml(tree), c.expected) << c.what;
    } else {
        EXPECT_EQ(error, c.expected) << c.what;
        EXPECT_EQ(tree.name, "Untouched") << c.what << ": a failed parse must leave the tree";
    }
}

const std::string kNested(3000, '(');

INSTANTIATE_TEST_SUITE_P(
    Scripts, AssignmentSourceCases,
    ::testing::Values(
        Case{"default assignment",
             "import kivAssignments 1.0\nMidiAssignment {\n  objectName: \"Default Assignment\";\n}", true,
             "import kivAssignments 1.0\n\nMidiAssignment {\n\tobjectName: \"Default Assignment\"\n}\n"},
        Case{"quoted import keeps its quotes", "import   \"shared\"\nQtObject {}", true,
             "import \"shared\"\n\nQtObject {\n}\n"},
        Case{"import without a version", "import QtQuick\nItem {}", false, "Item {}\n"},
        Case{"declaration without value", "Item { property list<Control> pads\n}", true,
             "\nItem {\n\tproperty list<Control> pads\n}\n"},
        Case{"declaration without value but with ;", "Item { property list<Control> pads;\n}", false, ";\n}\n"},
        Case{"inline object keeps the space before its brace",
             "Item { property PropertyTarget t: PropertyTarget { path: \"/Client/Shift\" }\n}", true,
             "\nItem {\n\tproperty PropertyTarget t: PropertyTarget {\n\t\tpath: \"/Client/Shift\" \n\t}\n}\n"},
        Case{"comma inside parentheses", "Item { x: shiftTarget.get(0,0).value\n}", true,
             "\nItem {\n\tx: shiftTarget.get(0,0).value\n}\n"},
        Case{"arrays", "Item {\n a: [1, 2, 3]\n b: []\n}", true, "\nItem {\n\ta: [ 1, 2, 3]\n\tb: [ ]\n}\n"},
        Case{"array then property access", "Item { a: [1].length\n}", false, "}\n"},
        Case{"functions", "Item {\n function f(a, b) { return a }\n function g(x) {\n     x()\n }\n}", true,
             "\nItem {\n\n\tfunction f(a,b) { return a }\n\tfunction g(x)\n\t{\n\t\tx()\n\t}\n}\n"},
        Case{"behavior body stays opaque", "Item { Behavior on x { NumberAnimation { duration: 10 } } }", true,
             "\nItem {\n\n\tBehavior on x { NumberAnimation { duration: 10 } }\n}\n"},
        Case{"handler functions named on...", "Item { function onNote(a) { log(a) }\n}", true,
             "\nItem {\n\n\tfunction onNote(a) { log(a) }\n}\n"},
        Case{"name starting with function", "Item { functional: 1 }", false, ": 1 }\n"},
        Case{"single-letter child", "Item { A { } }", false, "{ } }\n"},
        Case{"members printed in their kinds' order", "Item { function f() {}\n a: 1\n Text { }\n b: 2\n}", true,
             "\nItem {\n\ta: 1\n\tb: 2\n\n\tfunction f() {}\n\n\tText {\n\t}\n}\n"},
        Case{"comments", "Item { s: \"a//b\"// note\n /* x\n y */ t: 1 // last\n}", true,
             "\nItem {\n\ts: \"a//b\"\n\tt: 1 \n}\n"},
        Case{"a block comment that never ends", "Item { u: 2 /* open\n}", false, "/* open\n}\n"},
        Case{"escaped quote", "Item { s: \"a\\\"b}\" }", true, "\nItem {\n\ts: \"a\\\"b}\" \n}\n"},
        // Literals and comments hide braces, brackets and comment marks from
        // the structure, in bodies, groups and values alike.
        Case{"a brace in a string inside a body", "Item {\n function f() { return \"}\" }\n}", true,
             "\nItem {\n\n\tfunction f() { return \"}\" }\n}\n"},
        Case{"braces in a single-quoted string inside a body", "Item {\n function f() { return '}{' }\n}", true,
             "\nItem {\n\n\tfunction f() { return '}{' }\n}\n"},
        Case{"braces in comments inside a body", "Item {\n function f() { // }\n return 1 /* } */ }\n}", true,
             "\nItem {\n\n\tfunction f()\n\t{ \n\t\treturn 1  }\n}\n"},
        Case{"a comment mark in a single-quoted string", "Item { u: 'http://x'\n}", true,
             "\nItem {\n\tu: 'http://x'\n}\n"},
        Case{"a parenthesis in a string inside a group", "Item { t: qsTr(\":)\")\n}", true,
             "\nItem {\n\tt: qsTr(\":)\")\n}\n"},
        Case{"a literal in a default parameter keeps its blanks", "Item { function f(a = \") x\") { }\n}", true,
             "\nItem {\n\n\tfunction f(a=\") x\") { }\n}\n"},
        Case{"an escaped backslash ends before the quote", "Item { p: \"C:\\\\\" }", true,
             "\nItem {\n\tp: \"C:\\\\\" \n}\n"},
        Case{"a template literal", "Item { s: `a//b}`\n}", true, "\nItem {\n\ts: `a//b}`\n}\n"},
        Case{"a single-quoted string that never ends", "Item { s: 'abc\n}", false, ""},
        Case{"a value block left open", "Item {\n a: {\n b: x {\n}", false, "{\n b: x {\n}\n"},
        Case{"non-ASCII in a comment cuts the script", "Item { x: 1 // caf\xc3\xa9\n y: 2\n}", false, "// caf"},
        Case{"text after the root is ignored", "Item { }\ngarbage (((", true, "\nItem {\n}\n"},
        Case{"unterminated literal", "Item { s: \"abc\n}", false, ""},
        Case{"value on the next line", "Item { a:\n b\n}", true, "\nItem {\n\ta: b\n}\n"},
        Case{"readonly declaration", "Item { readonly property int n: 4\n}", true,
             "\nItem {\n\treadonly property int n: 4\n}\n"},
        Case{"empty value left out", "Item { a: }", true, "\nItem {\n}\n"},
        Case{"lower-case root", "item { }", false, "item { }\n"},
        Case{"signal declaration", "Item { signal fired\n}", false, "fired\n}\n"},
        // Malformed input that must end, not loop or exhaust the stack.
        Case{"array never closed before the brace", "Item { x: [ }", false, "}\n"},
        Case{"array meeting an open comment", "Item { x: [ /* ]\n}", false, "/* ]\n}\n"},
        Case{"unclosed group", "Item { x: f(1, [2\n}", false, ""},
        Case{"deep groups", "Item { x: " + kNested, false, ""},
        Case{"empty source", "", false, ""}));

TEST(AssignmentSource, DeepObjectsFailAtTheirLimit)
{
    std::string source;
    for (int i = 0; i < 3000; ++i)
        source += "Ab { c: ";
    Component tree;
    std::string error;
    EXPECT_FALSE(preprocessAssignmentQml(source, tree, error));
    EXPECT_TRUE(tree.name.empty());
}

TEST(AssignmentSource, TreeHoldsTheStructure)
{
    Component tree;
    std::string error;
    ASSERT_TRUE(preprocessAssignmentQml(
        "import QtQuick 2.0\nimport \"lib\"\nMidiAssignment {\n"
        "  property PropertyTarget t: PropertyTarget { path: \"/Client/Shift\" }\n"
        "  property var list: [1, [2], Item { }]\n"
        "  Behavior on x { NumberAnimation { } }\n}\n",
        tree, error))
        << error;
    EXPECT_EQ(tree.imports, (std::vector<std::string>{"QtQuick 2.0", "\"lib\""}));
    EXPECT_EQ(tree.name, "MidiAssignment");
    ASSERT_EQ(tree.properties.size(), 2u);
    const Serializer::Property& target = tree.properties[0];
    EXPECT_TRUE(target.isProperty);
    EXPECT_EQ(target.type, "PropertyTarget");
    EXPECT_EQ(target.kind, Serializer::ComponentValue);
    ASSERT_EQ(target.component.properties.size(), 1u);
    EXPECT_EQ(target.component.properties[0].value, "\"/Client/Shift\" ");
    const Serializer::Property& list = tree.properties[1];
    ASSERT_EQ(list.kind, Serializer::ArrayValue);
    ASSERT_EQ(list.array.elements.size(), 3u);
    EXPECT_EQ(list.array.elements[1].kind, Serializer::ArrayValue);
    EXPECT_EQ(list.array.elements[2].kind, Serializer::ComponentValue);
    EXPECT_EQ(propertyValueToQml(list), "[ 1, [ 2], Item {\n}]");
    ASSERT_EQ(tree.behaviors.size(), 1u);
    EXPECT_EQ(tree.behaviors[0].body, "{ NumberAnimation { } }");
    EXPECT_TRUE(tree.children.empty());
}

TEST(AssignmentSource, PrintedScriptParsesToTheSameText)
{
    Component tree;
    std::string error;
    ASSERT_TRUE(preprocessAssignmentQml("import QtQuick 2.0\nItem { a: [1, 2]\n function f(x) {\n  return x\n }\n"
                                        " Text { t: \"x\" }\n}",
                                        tree, error));
    const std::string printed = formatAssignmentQml(tree);
    Component again;
    ASSERT_TRUE(preprocessAssignmentQml(printed, again, error)) << error;
    EXPECT_EQ(formatAssignmentQml(again), printed);
}

// The whole tree as text, one node per line; blanks at the start of the lines
// of a text are left out, since saving indents them anew.
std::string describe(const Component& c, const std::string& indent = "");

std::string describeText(const std::string& text)
{
    std::string out;
    bool lineStart = true;
    for (char ch : text) {
        if (lineStart && (ch == ' ' || ch == '\t'))
            continue;
        out += ch == '\n' ? '|' : ch;
        lineStart = ch == '\n';
    }
    return out;
}

std::string describeValue(const Serializer::Property& v, const std::string& indent)
{
    switch (v.kind) {
    case Serializer::TextValue: return "text " + describeText(v.value) + "\n";
    case Serializer::ComponentValue: return "object\n" + describe(v.component, indent + "  ");
    case Serializer::ArrayValue: {
        std::string out = "array\n";
        for (const auto& e : v.array.elements)
            out += indent + "  - " + describeValue(e, indent + "  ");
        return out;
    }
    default: return "none\n";
    }
}

std::string describe(const Component& c, const std::string& indent)
{
    std::string out = indent + c.name + "\n";
    for (const auto& i : c.imports)
        out += indent + " import " + i + "\n";
    for (const auto& p : c.properties)
        out += indent + (p.isReadonly ? " readonly" : "") + (p.isProperty ? " property " + p.type : "") + " " + p.name +
               ": " + describeValue(p, indent);
    for (const auto& f : c.functions)
        out += indent + " function " + f.name + "(" + f.parameters + ") " + describeText(f.body) + "\n";
    for (const auto& b : c.behaviors)
        out += indent + " " + b.type + " on " + b.property + " " + describeText(b.body) + "\n";
    for (const auto& child : c.children)
        out += describe(child, indent + "  ");
    return out;
}

// What the script thread writes on a save must load again, to the structure
// that was saved, and saving that writes the same file.
TEST(AssignmentSource, EverySavedScriptLoadsToTheSameStructure)
{
    const std::string scripts[] = {
        "import QtQuick 2.0\nimport \"shared\"\n// A small controller.\nQtObject {\n    id: device\n"
        "    objectName: \"Generic Controller\";\n    readonly property int channel: 0\n"
        "    property var pads: [1, [2, 3], Item { x: 1 }]\n"
        "    property PropertyTarget shift: PropertyTarget { path: \"/Client/Shift\" }\n"
        "    function note(channel, number, value, time) {\n        shift.value = (value > 0) /* pressed */\n    }\n"
        "    Behavior on opacity { NumberAnimation { duration: 100 } }\n    Timer { interval: 10 }\n}\n",
        // Braces, brackets and comment marks inside literals, before and after
        // members that a save moves about.
        "import kivAssignments 1.0\nMidiAssignment {\n"
        "    function open() { return \"{\" + '{' + `{` }\n"
        "    Item { text: qsTr(\"}} :) ]\") }\n"
        "    label: \"/* not a comment\"\n"
        "    function close(a = \"}\") { if (a) { return '}' } // }\n    }\n"
        "    url: 'http://example/}'\n"
        "    Behavior on x { NumberAnimation { easing: \"{\" } }\n"
        "    escaped: \"a\\\"}\\\\\"\n"
        "}\n",
        "import QtQml 2.15\nQtObject {\n    property var out: Orvane.getProperty(devicePath + \"/Last\")\n"
        "    function note(t, ch, n, v) {\n        out.translator.string = \"note \" + n\n"
        "        var s = { a: [1, '}'], b: \"]\" }\n        return true\n    }\n}\n",
    };
    for (const std::string& script : scripts) {
        Component loaded;
        std::string error;
        ASSERT_TRUE(preprocessAssignmentQml(script, loaded, error)) << script << "\nerror: " << error;
        const std::string saved = formatAssignmentQml(loaded);
        Component again;
        ASSERT_TRUE(preprocessAssignmentQml(saved, again, error)) << saved << "\nerror: " << error;
        EXPECT_EQ(describe(again), describe(loaded)) << saved;
        EXPECT_EQ(formatAssignmentQml(again), saved);
    }
}

TEST(AssignmentSource, EmptyNamePrintsNothing)
{
    Component root;
    root.imports = {"QtQuick 2.0"};
    EXPECT_EQ(componentToQml(root, false), "");
    EXPECT_EQ(formatAssignmentQml(root), "");
}
} // namespace
