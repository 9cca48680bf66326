#include "platform/Log.h"

#include "support/LogFile.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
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

// A thread still at work while the program exits can log after the program's statics are destroyed: the
// line still goes to the log, and no file of another name appears where the program stands.
TEST(Log, ALineWrittenWhileTheProgramExitsGoesToTheLog)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, in which nothing has logged yet
    static std::string* work = nullptr;
    const auto exiting = [] {
        char folder[] = "/tmp/quilvar-test-exiting-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            std::_Exit(2);
        work = new std::string(folder);
        fs::create_directory(*work + "/here");
        setenv("XDG_STATE_HOME", (*work + "/state").c_str(), 1);
        if (::chdir((*work + "/here").c_str()) != 0)
            std::_Exit(2);
        // Registered before the log's first line, so that it runs after whatever that line left to exit.
        std::atexit([] {
            platform::Log("said while the program exits");
            std::ifstream in(*work + "/state/quilvar/quilvar.log");
            std::ostringstream text;
            text << in.rdbuf();
            const bool logged = text.str().find("said while the program exits") != std::string::npos;
            const bool nothingElse = fs::is_empty(*work + "/here");
            fs::remove_all(*work);
            std::_Exit(logged && nothingElse ? 0 : 1);
        });
        platform::Log("the first line");
        std::exit(0);
    };
    EXPECT_EXIT(exiting(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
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
