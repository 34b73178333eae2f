// The whole chain of schema steps on libraries of every old version: each
// ends in the schema of a new library, with the collection it held.
#include "Librarian/src/Database/Migration/tests/MigrationFixture.h"

namespace librarian::testing
{
namespace
{
std::map<std::string, std::string> schemaOf(const std::string& file)
{
    RawFile raw(file);
    return normalisedSchema(raw.handle());
}

class MigrationChain : public MigrationFixture
{
protected:
    void SetUp() override
    {
        MigrationFixture::SetUp();
        createFresh("fresh");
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
