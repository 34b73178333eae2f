#pragma once

#include "Librarian/src/Database/DatabaseValue.h"

#include <string>
#include <vector>

// The texts the connection layer splices into SQL, spelled once so that every
// builder makes byte-identical statements. Table and column names of stored
// databases keep their historic spelling ("Perfomance").
namespace librarian::sqlnames
{
inline const std::string identifierQuote = "\"";
inline const std::string openingBracket = "[";
inline const std::string closingBracket = "]";
inline const std::string concatenation = "||";
inline const std::string storageDateFormat = "%Y%m%d";
inline const std::string storageDateTimeFormat = "%Y%m%d%H%M%S";
inline const std::string integrityAnswer = "ok";
inline const std::string connectionStatementKey = "DatabaseConnectionSqlite";
// Escape characters for LIKE patterns, tried in this order; byte-wise, so
// each byte of the section sign is a candidate of its own.
inline const std::string likeEscapeCandidates = "\\!\xC2\xA7$&/()=*+?!abcdefghaijklmnopqrstuvwxyz";
inline const std::string migrationMarkerFile = ".migration";

inline const std::string trackTable = "Track";
// The Track row's columns and query names, in their order of definition.
const std::vector<std::string>& trackNames();
} // namespace librarian::sqlnames

namespace librarian
{
// SQLite's type name for each value type of a column.
class ValueToStringHelperInterface
{
public:
    virtual ~ValueToStringHelperInterface() = default;
    virtual const std::string& typeName(int) const = 0;
    virtual const std::string& typeName(long long) const = 0;
    virtual const std::string& typeName(const std::string&) const = 0;
    virtual const std::string& typeName(float) const = 0;
    virtual const std::string& typeName(double) const = 0;
    virtual const std::string& typeName(bool) const = 0;
    virtual const std::string& typeName(const BlobData&) const = 0;
};

class ValueToStringHelperSqLite final : public ValueToStringHelperInterface
{
public:
    const std::string& typeName(int) const override { return integer(); }
    const std::string& typeName(long long) const override { return integer(); }
    const std::string& typeName(const std::string&) const override { return text(); }
    const std::string& typeName(float) const override { return real(); }
    const std::string& typeName(double) const override { return real(); }
    const std::string& typeName(bool) const override { return integer(); }
    const std::string& typeName(const BlobData&) const override { return blob(); }

    // The one table of the process.
    static const ValueToStringHelperSqLite& instance();

private:
    static const std::string& integer();
    static const std::string& text();
    static const std::string& real();
    static const std::string& blob();
};

// `[name]`, as ALTER TABLE ADD COLUMN and CREATE TABLE write column names.
std::string bracketedName(const std::string& name);
// `"name"` with inner quotes doubled: SQLite's own quoting of an identifier,
// for names (attached schemas) that are spliced into a statement's text.
std::string quotedIdentifier(const std::string& name);
} // namespace librarian
