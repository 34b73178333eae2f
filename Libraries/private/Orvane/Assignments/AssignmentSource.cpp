#include "Assignments/AssignmentSource.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace kivAssignments
{
namespace
{
using namespace Serializer;

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '.' || c == '<' || c == '>';
}

// Where a parse stopped for good; the text from there on is the error.
struct ExpectationFailure
{
    std::size_t at;
};

// Nested objects and arrays recurse; a drive file must not be able to
// exhaust the script thread's stack.
constexpr int kMaxNesting = 200;

// A quoted literal starting at `p`, in double quotes, single quotes or
// backticks; a backslash takes the next character with it. Advances past it.
// Soft false when no quote starts here, a failure when the closing quote is
// missing (the literal runs to the end or meets a byte above ASCII). Every
// reader of the text takes literals this way, so a brace, bracket, quote or
// comment mark inside one is never read as structure.
bool stringLiteral(const std::string& s, std::size_t& p)
{
    if (p >= s.size() || (s[p] != '"' && s[p] != '\'' && s[p] != '`'))
        return false;
    const char quote = s[p];
    std::size_t q = p + 1;
    while (q < s.size() && isAscii(s[q]) && s[q] != quote) {
        if (s[q] == '\\' && q + 1 < s.size() && isAscii(s[q + 1]))
            q += 2;
        else
            ++q;
    }
    if (q >= s.size() || s[q] != quote)
        throw ExpectationFailure{q};
    p = q + 1;
    return true;
}

bool startsWith(const std::string& s, std::size_t p, const char* word)
{
    return s.compare(p, std::strlen(word), word) == 0;
}

// A comment that meets a byte above ASCII before its end is no comment: the
// text is cut at that byte. Every comment that starts before the byte meets
// it too, so each is looked for once; that keeps the stripping linear.
std::string stripComments(const std::string& s)
{
    std::size_t p = 0;
    while (p < s.size() && isSpace(s[p]))
        ++p;
    std::string out;
    out.reserve(s.size());
    std::size_t lineCommentsEndBefore = 0, blockCommentsEndBefore = 0;
    while (p < s.size()) {
        if (p >= lineCommentsEndBefore && startsWith(s, p, "//")) {
            std::size_t q = p + 2;
            while (q < s.size() && isAscii(s[q]) && s[q] != '\n')
                ++q;
            if (q < s.size() && s[q] == '\n') {
                p = q;
                continue;
            }
            lineCommentsEndBefore = q;
        } else if (p >= blockCommentsEndBefore && startsWith(s, p, "/*")) {
            // A comment that never ends would swallow what follows it, or,
            // kept as text, pair with a "*/" that a save moves after it.
            const std::size_t end = s.find("*/", p + 2);
            if (end == std::string::npos)
                throw ExpectationFailure{p};
            std::size_t q = p + 2;
            while (q < end && isAscii(s[q]))
                ++q;
            if (q == end) {
                p = end + 2;
                continue;
            }
            blockCommentsEndBefore = q;
        }
        const std::size_t start = p;
        if (stringLiteral(s, p)) {
            out.append(s, start, p - start);
            continue;
        }
        if (!isAscii(s[p]))
            break;
        out += s[p++];
    }
    return out;
}

// For every "{" outside literals the position of its "}", or npos when it is
// never closed; found in one pass, so reading blocks stays linear however
// many are left open.
std::vector<std::size_t> matchBraces(const std::string& s)
{
    std::vector<std::size_t> closing(s.size(), std::string::npos);
    std::vector<std::size_t> open;
    std::size_t p = 0;
    try {
        while (p < s.size()) {
            if (stringLiteral(s, p))
                continue;
            if (s[p] == '{') {
                open.push_back(p);
            } else if (s[p] == '}' && !open.empty()) {
                closing[open.back()] = p;
                open.pop_back();
            }
            ++p;
        }
    } catch (const ExpectationFailure&) {
        // An open literal: the braces behind it stay unclosed, and the parse
        // fails when it meets the literal.
    }
    return closing;
}

class StructureParser
{
public:
    explicit StructureParser(const std::string& text) : s(text), closing(matchBraces(text)) {}

    Component document()
    {
        Component root;
        std::string import;
        while (importRule(import))
            root.imports.push_back(import);
        Component object;
        skip();
        if (!componentRule(object))
            fail();
        object.imports = std::move(root.imports);
        return object;
    }

private:
    const std::string& s;
    const std::vector<std::size_t> closing;
    std::size_t p = 0;
    int depth = 0;

    [[noreturn]] void fail() { throw ExpectationFailure{p}; }
    void skip()
    {
        while (p < s.size() && isSpace(s[p]))
            ++p;
    }
    bool literal(const char* word)
    {
        skip();
        if (!startsWith(s, p, word))
            return false;
        p += std::strlen(word);
        return true;
    }
    void expect(const char* word)
    {
        if (!literal(word))
            fail();
    }

    bool identifier(std::string& out)
    {
        if (p >= s.size() || isDigit(s[p]) || !isIdentChar(s[p]))
            return false;
        const std::size_t start = p;
        while (p < s.size() && isIdentChar(s[p]))
            ++p;
        out = s.substr(start, p - start);
        return true;
    }
    bool skippedIdentifier(std::string& out)
    {
        skip();
        return identifier(out);
    }

    bool importRule(std::string& out)
    {
        const std::size_t start = p;
        if (!literal("import")) {
            p = start;
            return false;
        }
        skip();
        const std::size_t begin = p;
        if (stringLiteral(s, p)) {
            out = s.substr(begin, p - begin);
            return true;
        }
        std::string module;
        if (!identifier(module))
            fail();
        if (p >= s.size() || !isSpace(s[p]))
            fail();
        while (p < s.size() && isSpace(s[p]))
            ++p;
        while (p < s.size() && isDigit(s[p]))
            ++p;
        if (p >= s.size() || s[p] != '.')
            fail();
        ++p;
        while (p < s.size() && isDigit(s[p]))
            ++p;
        out = s.substr(begin, p - begin);
        return true;
    }

    // Soft: restores the position on a mismatch.
    bool componentHead(std::string& name)
    {
        skip();
        const std::size_t start = p;
        if (p >= s.size() || s[p] < 'A' || s[p] > 'Z')
            return false;
        ++p;
        std::string rest;
        if (!identifier(rest)) {
            p = start;
            return false;
        }
        while (p < s.size() && isSpace(s[p]))
            ++p;
        if (p >= s.size() || s[p] != '{') {
            p = start;
            return false;
        }
        ++p;
        name = s.substr(start, 1) + rest;
        return true;
    }

    struct Nest
    {
        StructureParser& parser;
        explicit Nest(StructureParser& owner) : parser(owner)
        {
            if (++parser.depth > kMaxNesting)
                parser.fail();
        }
        ~Nest() { --parser.depth; }
    };

    bool componentRule(Component& out)
    {
        Component object;
        if (!componentHead(object.name))
            return false;
        Nest nest(*this);
        for (;;) {
            Behavior behavior;
            Component child;
            Function function;
            Property property;
            if (behaviorRule(behavior))
                object.behaviors.push_back(std::move(behavior));
            else if (componentRule(child))
                object.children.push_back(std::move(child));
            else if (functionRule(function))
                object.functions.push_back(std::move(function));
            else if (propertyRule(property))
                object.properties.push_back(std::move(property));
            else
                break;
        }
        expect("}");
        out = std::move(object);
        return true;
    }

    // The whole block with its braces; soft when it is not closed.
    bool block(std::string& out)
    {
        skip();
        if (p >= s.size() || s[p] != '{' || closing[p] == std::string::npos)
            return false;
        const std::size_t end = closing[p] + 1;
        out = s.substr(p, end - p);
        p = end;
        return true;
    }

    bool behaviorRule(Behavior& out)
    {
        const std::size_t start = p;
        // "on" must stand alone: handlers named "onNote" and the like are
        // functions and assignments, not "on" blocks.
        if (!skippedIdentifier(out.type) || !literal("on") || (p < s.size() && isIdentChar(s[p]))) {
            p = start;
            return false;
        }
        if (!skippedIdentifier(out.property) || !block(out.body))
            fail();
        return true;
    }

    bool functionRule(Function& out)
    {
        const std::size_t start = p;
        if (!literal("function")) {
            p = start;
            return false;
        }
        if (!skippedIdentifier(out.name))
            fail();
        expect("(");
        for (;;) {
            skip();
            if (p >= s.size() || !isAscii(s[p]) || s[p] == ')')
                break;
            // A default value's literal keeps its blanks and its ")".
            const std::size_t start = p;
            if (stringLiteral(s, p))
                out.parameters.append(s, start, p - start);
            else
                out.parameters += s[p++];
        }
        expect(")");
        if (!block(out.body))
            fail();
        return true;
    }

    bool propertyRule(Property& out)
    {
        const std::size_t start = p;
        Property declaration;
        if (literal("readonly"))
            declaration.isReadonly = true;
        else
            p = start;
        if (literal("property") && skippedIdentifier(declaration.type) && skippedIdentifier(declaration.name)) {
            declaration.isProperty = true;
            const std::size_t afterName = p;
            if (literal(":")) {
                if (!valueRule(declaration))
                    fail();
            }
            else
                p = afterName;
            out = std::move(declaration);
            return true;
        }
        p = start;
        Property assignment;
        if (!skippedIdentifier(assignment.name)) {
            p = start;
            return false;
        }
        expect(":");
        if (!valueRule(assignment))
            fail();
        out = std::move(assignment);
        return true;
    }

    // Fills the value members of `out`; a failure when nothing fits.
    bool valueRule(Property& out)
    {
        Nest nest(*this);
        if (arrayRule(out.array))
            out.kind = ArrayValue;
        else if (componentRule(out.component))
            out.kind = ComponentValue;
        else if (valueText(out.value))
            out.kind = TextValue;
        else
            return false;
        for (;;) {
            skip();
            if (p < s.size() && (s[p] == ';' || s[p] == ','))
                ++p;
            else
                break;
        }
        return true;
    }

    bool arrayRule(Array& out)
    {
        if (!literal("["))
            return false;
        for (;;) {
            // An element that consumes nothing (an empty value before "}")
            // would repeat forever; the missing "]" is the error then.
            const std::size_t before = p;
            Property element;
            if (!valueRule(element))
                break;
            if (p == before)
                break;
            out.elements.push_back(std::move(element));
        }
        expect("]");
        return true;
    }

    // A value that opens a block must close it: taken as an expression it
    // would leave a "{" that a save could close with a later brace.
    bool valueText(std::string& out)
    {
        skip();
        if (p < s.size() && s[p] == '{') {
            if (!block(out))
                fail();
            return true;
        }
        return expression(out);
    }

    bool isTerminatorAhead() const
    {
        if (p >= s.size())
            return false;
        const char c = s[p];
        return c == '}' || c == ',' || c == ']' || startsWith(s, p, "//") || startsWith(s, p, "/*");
    }

    bool expression(std::string& out)
    {
        skip();
        if (p < s.size() && s[p] == ']')
            return false;
        const std::size_t start = p;
        for (;;) {
            if (p >= s.size())
                break;
            const char c = s[p];
            if (c == '(' || c == '[') {
                group();
                continue;
            }
            if (stringLiteral(s, p))
                continue;
            if (!isAscii(c) || c == ';' || c == '\n' || isTerminatorAhead())
                break;
            ++p;
        }
        out = s.substr(start, p - start);
        if (p < s.size() && (s[p] == ';' || s[p] == '\n')) {
            ++p;
            return true;
        }
        if (isTerminatorAhead())
            return true;
        fail();
    }

    // "(" or "[" up to its closing ")" or "]", nested groups and literals
    // included; the closing character need not match the opening one.
    void group()
    {
        int open = 0;
        while (p < s.size() && isAscii(s[p])) {
            if (open > 0 && stringLiteral(s, p))
                continue;
            const char c = s[p];
            ++p;
            if (c == '(' || c == '[')
                ++open;
            else if ((c == ')' || c == ']') && --open == 0)
                return;
        }
        fail();
    }
};

} // namespace

bool preprocessAssignmentQml(const std::string& source, Component& tree, std::string& errorText)
{
    const std::string text = source + '\n';
    std::string stripped;
    try {
        stripped = stripComments(text);
    } catch (const ExpectationFailure& failure) {
        errorText = text.substr(failure.at);
        qWarning().noquote() << "Failed to remove comments from input code:" << QString::fromStdString(errorText);
        return false;
    }
    try {
        StructureParser parser(stripped);
        Component parsed = parser.document();
        tree = std::move(parsed);
        return true;
    } catch (const ExpectationFailure& failure) {
        errorText = stripped.substr(failure.at);
        qWarning().noquote() << "Parsing failed:" << QString::fromStdString(errorText);
        return false;
    }
}

std::string propertyValueToQml(const Property& property)
{
    switch (property.kind) {
    case TextValue:
        return property.value;
    case ComponentValue:
        return componentToQml(property.component, true);
    case ArrayValue: {
        std::string out = "[ ";
        for (std::size_t i = 0; i < property.array.elements.size(); ++i) {
            if (i > 0)
                out += ", ";
            out += propertyValueToQml(property.array.elements[i]);
        }
        return out + "]";
    }
    default:
        return {};
    }
}

std::string componentToQml(const Component& component, bool inlineValue)
{
    if (component.name.empty())
        return {};
    std::string out;
    for (const std::string& import : component.imports)
        out += "import " + import + '\n';
    if (!inlineValue)
        out += '\n';
    out += component.name + " {\n";
    for (const Property& property : component.properties) {
        std::string piece;
        if (property.isReadonly)
            piece += "readonly ";
        if (property.isProperty)
            piece += "property " + property.type + ' ';
        const std::string value = propertyValueToQml(property);
        if (!value.empty())
            out += piece + property.name + ": " + value + '\n';
        else if (property.isProperty)
            out += piece + property.name + '\n';
    }
    if (!component.functions.empty()) {
        out += '\n';
        for (const Function& function : component.functions) {
            out += "function " + function.name + '(' + function.parameters + ')';
            out += function.body.find('\n') != std::string::npos ? '\n' : ' ';
            out += function.body + '\n';
        }
    }
    if (!component.behaviors.empty()) {
        out += '\n';
        for (const Behavior& behavior : component.behaviors)
            out += behavior.type + " on " + behavior.property + ' ' + behavior.body + '\n';
    }
    for (const Component& child : component.children)
        out += componentToQml(child, false);
    out += '}';
    if (!inlineValue)
        out += '\n';
    return out;
}

std::string formatAssignmentQml(const Component& root)
{
    const std::string text = componentToQml(root, false);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    int depth = 0;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c != '\n') {
            if (isSpace(c))
                continue;
            const int tabs = c == '}' ? depth - 1 : depth;
            if (tabs > 0)
                out.append(std::size_t(tabs), '\t');
            lineStart = false;
        }
        out += c;
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (c == '\n')
            lineStart = true;
    }
    return out;
}

void registerSerializerMetaType()
{
    qRegisterMetaType<Serializer::Component*>("Serializer::Component*");
}
} // namespace kivAssignments
