#include "Debug/Assert.h"
#include "Debug/DebugTracer.h"
#include "Debug/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(NXException, TextsFollowTheLayoutAndAreCaughtAsEveryBase)
{
    try {
        NX::Exception<std::logic_error>::ThrowAt("Undo() not implemented", "src/X", 155);
    } catch (const NX::ExceptionBase& e) {
        EXPECT_STREQ(e.GetMessage(), "Logic Error : Undo() not implemented :  : src/X : Line 155");
        EXPECT_STREQ(e.GetMessage(), dynamic_cast<const std::exception&>(e).what());
    }
    try {
        NX::Exception<std::runtime_error>::ThrowAt("", "src/S", 760);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Runtime Error :  : src/S : Line 760");
    }
    EXPECT_THROW(NX::ThrowFailedResult(NX::NX_E_INVALIDARG, "f", 1), NX::Exception<NX::FailedResultException>);
    try {
        NX::ThrowFailedResult(NX::NX_E_INVALIDARG, "f", 1);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed Result : NXRESULT = 80000003 :  : f : Line 1");
    }
}

TEST(NXException, ResultCodesFormatAndClassify)
{
    EXPECT_EQ(NX::FormatResultCodeMessage(NX::NX_E_UNEXPECTED), "NXRESULT = 8000ffff");
    EXPECT_EQ(NX::FormatResultCodeMessage(1), "NXRESULT = 1");
    EXPECT_FALSE(NX::NX_FAILED(1));
    EXPECT_TRUE(NX::NX_FAILED(static_cast<NX::NXRESULT>(0x80000000u)));
}

TEST(NXAssert, FailedCheckIsLoggedAndCounted)
{
    const auto before = NX::GetAssertionCount();
    testing::internal::CaptureStderr();
    NX_JASSERT(1 + 1 == 3);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(NX::GetAssertionCount(), before + 1);
    EXPECT_NE(out.find("JUCE Assertion failure in "), std::string::npos);
}

TEST(NXDebugTracer, LevelsAndLongLinesAreCutNeverOverrun)
{
    const std::string longText(700, 'x');
    testing::internal::CaptureStderr();
    NX::GetDebugTracer().Trace(2, "hidden");
    NX::GetDebugTracer().Trace(-1, "%s", std::string(511, 'a').c_str());
    NX::GetDebugTracer().Trace(1, "%s", longText.c_str());
    NX::GetDebugTracer().WriteMessage(1, "%s", longText.c_str());
    NX::GetDebugTracer().WriteMessage(1, "%s", longText.c_str());
    const std::string out = testing::internal::GetCapturedStderr();
    std::string expected(511, 'a');
    expected.push_back('\n');
    expected.append(511, 'x');
    expected.push_back('\n');
    expected.append(1020, 'x');
    EXPECT_EQ(out, expected);
}

TEST(NXDebugTracer, BulkWritesArriveInPiecesInOrder)
{
    std::string captured;
    {
        NX::basic_dostream<char> stream;
        testing::internal::CaptureStderr();
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        stream << text;
        stream.flush();
        captured = testing::internal::GetCapturedStderr();
        EXPECT_EQ(captured, text);
    }
}

TEST(NXDebugTracer, ConcurrentLinesStayWhole)
{
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                NX::GetDebugTracer().Trace(-1, "thread%d-%s", t, std::string(100, static_cast<char>('a' + t)).c_str());
        });
    for (auto& thread : threads)
        thread.join();
    const std::string out = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        ASSERT_EQ(line.size(), 108u) << line;
        const char c = line[8];
        EXPECT_EQ(line.substr(8), std::string(100, c));
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 200u);
}

} // namespace
