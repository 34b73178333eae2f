// The whole chain of schema steps on libraries of every old version: each
// ends in the schema of a new library, with the collection it held.
#include "Librarian/src/Database/Migration/tests/MigrationFixture.h"

#include <fstream>

namespace librarian::testing
{
namespace
{
// The played indicator is drawn anew by every Librarian that opens a drive.
const std::map<std::string, std::set<std::string>> kDrawnPerOpening = {
    {"Information", {"currentPlayedIndiciator"}}};

using Contents = std::map<std::string, std::vector<std::string>>;

Contents contentsOf(const std::string& file)
{
    RawFile raw(file);
    Contents contents;
    for (const auto& table : tableNames(raw.handle())) {
        const auto leaveOut = kDrawnPerOpening.find(table);
        contents[table] =
            tableRows(raw.handle(), table, leaveOut == kDrawnPerOpening.end() ? std::set<std::string>{} : leaveOut->second);
    }
    return contents;
}

std::map<std::string, std::string> schemaOf(const std::string& file)
{
    RawFile raw(file);
    return normalisedSchema(raw.handle());
}

DatabaseVersion versionOf(const std::string& file)
{
    RawFile raw(file);
    const auto rows =
        query(raw.handle(), "SELECT schemaVersionMajor, schemaVersionMinor, schemaVersionPatch FROM Information WHERE id = 1");
    if (rows.size() != 1)
        return {};
    return DatabaseVersion(std::stoi(rows[0][0]), std::stoi(rows[0][1]), std::stoi(rows[0][2]));
}

// The one file of the collection that is on the drive, of a size of its own.
constexpr long long kAlphaBytes = 1234;

class MigrationChain : public MigrationFixture
{
protected:
    void SetUp() override
    {
        MigrationFixture::SetUp();
        createFresh("fresh");
    }

    void placeWithFiles(const std::string& version, const std::string& drive = "drive") const
    {
        placeFixture(version, drive);
        std::filesystem::create_directories(root(drive) + "/Music/House");
        std::ofstream(root(drive) + "/Music/House/Alpha.mp3", std::ios::binary) << std::string(kAlphaBytes, 'a');
    }
};

TEST_F(MigrationChain, FromEveryVersionEndsInTheNewSchemaWithTheSameCollection)
{
    placeWithFiles("1.0.0", "reference");
    ASSERT_TRUE(openOnce("reference"));
    const Contents referenceMetadata = contentsOf(metadataFile("reference"));
    const Contents referencePerformance = contentsOf(performanceFile("reference"));
    const auto freshMetadata = schemaOf(metadataFile("fresh"));
    const auto freshPerformance = schemaOf(performanceFile("fresh"));

    for (const std::string& version : fixtureVersions()) {
        SCOPED_TRACE("from " + version);
        placeWithFiles(version);
        ASSERT_TRUE(openOnce());
        EXPECT_EQ(versionOf(metadataFile()), DatabaseVersion(1, 18, 0));
        EXPECT_EQ(versionOf(performanceFile()), DatabaseVersion(1, 18, 0));
        EXPECT_TRUE(sameEntries(schemaOf(metadataFile()), freshMetadata));
        EXPECT_TRUE(sameEntries(schemaOf(performanceFile()), freshPerformance));
        EXPECT_TRUE(sameEntries(contentsOf(metadataFile()), referenceMetadata));
        EXPECT_TRUE(sameEntries(contentsOf(performanceFile()), referencePerformance));
    }
}
} // namespace
} // namespace librarian::testing
