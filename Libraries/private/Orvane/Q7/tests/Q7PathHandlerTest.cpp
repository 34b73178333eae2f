// The host's path handlers: the default one takes paths as they are and
// never writes; the global factory hands out the application's handler and
// falls back to the default without one.
#include "Q7/Q7PathHandler.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <memory>

namespace {

class MarkedHandler final : public Q7PathHandler
{
public:
    Q7File* openForReading(const char*) override { return nullptr; }
    Q7File* openForWriting(const char*) override { return nullptr; }
    char* resolvePath(const char*) override { return nullptr; }
};

TEST(Q7PathHandler, TheDefaultReadsPathsAsGivenAndNeverWritesOrResolves)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("sample.bin").toStdString();
    std::ofstream(path) << "xyz";

    DefaultQ7PathHandler handler;
    const std::unique_ptr<Q7File> file(handler.openForReading(path.c_str()));
    ASSERT_TRUE(file && file->handle);
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, file->handle), 3u);
    EXPECT_STREQ(text, "xyz");
    EXPECT_EQ(handler.openForReading(dir.filePath("missing.bin").toUtf8().constData()), nullptr);
    EXPECT_EQ(handler.openForReading(nullptr), nullptr);
    EXPECT_EQ(handler.openForWriting(dir.filePath("new.bin").toUtf8().constData()), nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath("new.bin")));
    EXPECT_EQ(handler.resolvePath(path.c_str()), nullptr);
    EXPECT_EQ(handler.hostOperation(), 0);
}

TEST(Q7PathHandler, TheFactoryInPlaceMakesTheHandlers)
{
    const struct
    {
        const char* name;
        Q7PathHandler::Factory factory;
        bool marked;
    } rows[] = {
        {"none", {}, false},
        {"the application's", [] { return std::make_unique<MarkedHandler>(); }, true},
        {"one that makes nothing", [] { return std::unique_ptr<Q7PathHandler>(); }, false},
    };
    for (const auto& row : rows) {
        Q7PathHandler::setFactory(row.factory);
        const std::unique_ptr<Q7PathHandler> handler = Q7PathHandler::make();
        ASSERT_TRUE(handler) << row.name;
        EXPECT_EQ(dynamic_cast<MarkedHandler*>(handler.get()) != nullptr, row.marked) << row.name;
        EXPECT_EQ(dynamic_cast<DefaultQ7PathHandler*>(handler.get()) != nullptr, !row.marked) << row.name;
    }
    Q7PathHandler::setFactory({});
}

} // namespace
