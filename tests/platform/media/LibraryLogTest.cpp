// The media libraries' messages about damaged input reach the installed log as whole lines, and nothing
// when no log is installed; the decode goes on either way.
#include "platform/media/LibraryLog.h"

#include "platform/media/MovieSound.h"
#include "support/DamagedMovie.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <mutex>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

std::mutex sLinesLock;
std::vector<std::string> sLines;

void Collect(const char* line)
{
    const std::lock_guard<std::mutex> hold(sLinesLock);
    sLines.emplace_back(line);
}

// Decodes the whole sound, answering the frames it gave.
int64_t DecodeAll(const fs::path& movie)
{
    std::unique_ptr<MovieSound> sound;
    EXPECT_EQ(MovieSound::Open(movie.string(), sound), 0);
    if (!sound)
        return 0;
    std::vector<int16_t> block(4096 * 2);
    int64_t at = 0;
    for (int32_t got = 0; (got = sound->Read(at, block.data(), 4096)) > 0;)
        at += got;
    return at;
}

TEST(LibraryLog, DamagedInputIsToldToTheLogLineByLine)
{
    TempFolder folder;
    const fs::path movie = MakeDamagedSoundMovie(folder.Path());

    const LibraryLogHook before = SetLibraryLog(Collect);
    const int64_t logged = DecodeAll(movie);
    SetLibraryLog(before);
    const std::lock_guard<std::mutex> hold(sLinesLock);
    EXPECT_GT(logged, 44100);  // the sound before the damage at least
    ASSERT_FALSE(sLines.empty());
    for (const std::string& line : sLines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_FALSE(line.empty());
    }
    // Each line names what it came from, as the libraries print it.
    EXPECT_THAT(sLines, testing::Contains(testing::MatchesRegex("\\[[a-z0-9_,]+ @ 0x[0-9a-f]+\\] .+")));
    sLines.clear();

    // With no log the same decode tells nobody and gives the same sound.
    EXPECT_EQ(DecodeAll(movie), logged);
    EXPECT_TRUE(sLines.empty());
}

}  // namespace
