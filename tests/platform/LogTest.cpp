#include "platform/Log.h"

#include "support/LogFile.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Log, GoesUnderTheStateFolderWithTimeAndThreadOnEachLine)
{
    LogFile log;
    EXPECT_EQ(log.Path(), log.Folder() / "quilvar" / "quilvar.log");
    platform::Log("copy started\nsource: a folder");

    const std::vector<std::string> lines = Lines(log.Path());
    ASSERT_EQ(lines.size(), 2u);
    // 2027-01-02 08:11:06.123Z [4242 name] text
    const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z \[\d+ [^\]]*\] (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, stamped)) << lines[0];
    EXPECT_EQ(match[1], "copy started");
    ASSERT_TRUE(std::regex_match(lines[1], match, stamped)) << lines[1];
    EXPECT_EQ(match[1], "source: a folder");
    EXPECT_EQ(fs::status(log.Path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A job that must leave no descriptor open leaves none because it logged.
TEST(Log, HoldsNoDescriptorBetweenLines)
{
    LogFile log;
    const auto open = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open();
    platform::Log("a line");
    EXPECT_EQ(open(), before);
    EXPECT_THAT(log.Text(), HasSubstr("a line"));
}

// Lines from many threads at once stay whole, and the files rotate at their size, keeping only a few.
TEST(Log, RotatesAtItsSizeKeepingAFewWholeLinesFromEveryThread)
{
    constexpr uint64_t kRotate = 4096;
    constexpr int kKept = 2;
    LogFile log(kRotate, kKept);
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i)
                platform::Log("writer " + std::to_string(t) + " line " + std::to_string(i) + " end");
        });
    for (std::thread& writer : writers)
        writer.join();
    platform::Log("writer 0 line 9999 end");

    const fs::path first = log.Path();
    const std::vector<fs::path> files = {first, first.string() + ".1", first.string() + ".2"};
    EXPECT_FALSE(fs::exists(first.string() + ".3"));
    const std::regex whole(R"(.*\] writer [0-3] line \d+ end)");
    for (const fs::path& file : files) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_LE(fs::file_size(file), kRotate) << file;
        for (const std::string& line : Lines(file))
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
    }
    // The newest line is in the file being written, not lost to a rotation.
    ASSERT_FALSE(Lines(first).empty());
    EXPECT_THAT(Lines(first).back(), testing::EndsWith("writer 0 line 9999 end"));
}

TEST(Log, PlacesNameTheSourceFromSrcDown)
{
    const std::pair<const char*, const char*> table[] = {
        {"/home/builder/quilvar/src/dvdengine/reader/DvdCopy.cpp", "dvdengine/reader/DvdCopy.cpp"},
        {"../src/core/LException.cpp", "core/LException.cpp"},
        {"src/platform/Log.cpp", "platform/Log.cpp"},
        {"./src/core/LException.cpp", "core/LException.cpp"},
        {"./tests/core/LExceptionTest.cpp", "tests/core/LExceptionTest.cpp"},
        {"../tests/platform/LogTest.cpp", "tests/platform/LogTest.cpp"},
        {"/build/src/quilvar/src/core/X.cpp", "core/X.cpp"},
        {"Elsewhere.cpp", "Elsewhere.cpp"},
    };
    for (const auto& [path, name] : table)
        EXPECT_EQ(platform::SourceFileName(path), name) << path;
}

void GiveUp()
{
    try {
        throw std::runtime_error("the drive went away");
    } catch (...) {
        platform::LogCaught();
    }
    try {
        throw 42;
    } catch (...) {
        platform::LogCaught();
    }
}

TEST(Log, ACatchThatGivesUpLogsWhatItCaughtAndWhere)
{
    LogFile log;
    const platform::CaughtDescriber before = platform::SetCaughtDescriber(nullptr);
    GiveUp();
    platform::SetCaughtDescriber(before);
    const std::string text = log.Text();
    EXPECT_THAT(text, HasSubstr("LogTest.cpp:"));
    EXPECT_THAT(text, HasSubstr("(GiveUp): the drive went away"));
    EXPECT_THAT(text, HasSubstr("(GiveUp): unknown"));
}

}  // namespace
