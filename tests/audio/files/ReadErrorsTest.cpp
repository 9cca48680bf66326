// Sound files whose reads fail over 64 KB, as a damaged disk's do: reading one fails with words that name
// the file and the byte, the output that was there before keeps its bytes, and nothing is left beside it.
// A read error was once taken as the end of the sound and the rest written as silence.
#include "support/FailingReads.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDamage = 64 << 10;

// Each kind of file the tool reads, made by an outside tool from the same grainy music.
struct Kind {
    const char* name;
    const char* command;  // makes OUT from IN, a 16-bit WAVE file
};
const Kind kKinds[] = {
    {"song.wav", "sox IN -b 16 OUT"},
    {"song.aiff", "sox IN -b 24 OUT"},
    {"song.flac", "flac -s -f -o OUT IN"},
    {"song.mp3", "lame --quiet -b 320 IN OUT"},
    {"song.mp2", "ffmpeg -v error -y -i IN -c:a mp2 -b:a 384k OUT"},
    {"song.ogg", "oggenc -Q -q 9 -o OUT IN"},
    {"song.m4a", "ffmpeg -v error -y -i IN -c:a aac -b:a 320k OUT"},
    {"song.opus", "ffmpeg -v error -y -i IN -ar 48000 -c:a libopus -b:a 320k OUT"},
    {"song.ac3", "ffmpeg -v error -y -i IN -c:a ac3 -b:a 448k OUT"},
};

// Where in the file its reads fail: the header, the middle, the last 64 KB.
struct Place {
    const char* name;
    double share;  // of the file's length, the damage held inside it
};
const Place kPlaces[] = {{"start", 0.0}, {"middle", 0.5}, {"end", 1.0}};

std::string Made(const Kind& kind, const fs::path& in, const fs::path& out)
{
    std::string command = kind.command;
    command.replace(command.find("IN"), 2, Quoted(in.string()));
    command.replace(command.find("OUT"), 3, Quoted(out.string()));
    return command;
}

std::string Checksum(const fs::path& file)
{
    return ShellOutput("sha256sum < " + Quoted(file.string()));
}

TEST(SoundReadErrors, EveryReaderFailsNamingTheFileAndTheByteAndKeepsTheOlderOutput)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    TempFolder sources;
    const fs::path music = sources / "music.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 16 " + Quoted(music.string()) +
                " synth 8 pinknoise sine 220 remix 1,2v0.5 1v0.3,2v0.6 norm -3");
    std::vector<FailingReads::Range> damage;
    struct Row {
        std::string file;
        int64_t offset = 0;
    };
    std::vector<Row> rows;
    for (const Kind& kind : kKinds) {
        const fs::path made = sources / kind.name;
        ShellOutput(Made(kind, music, made));
        const auto size = int64_t(fs::file_size(made));
        ASSERT_GT(size, 3 * kDamage) << kind.name;
        for (const Place& place : kPlaces) {
            const std::string name = std::string(place.name) + "-" + kind.name;
            fs::copy_file(made, sources / name);
            const auto offset = int64_t(double(size - kDamage) * place.share) / 4096 * 4096;
            damage.push_back({name, offset, kDamage});
            rows.push_back({name, offset});
        }
        fs::remove(made);
    }
    fs::remove(music);
    const FailingReads damaged(sources.Path(), damage);

    TempFolder outputs;
    const fs::path older = outputs / "older.wav";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        WriteBytes(older, RandomBytes(5000));
        const std::string before = Checksum(older);
        const int64_t failedBefore = damaged.FailedReads();
        const ShellResult run =
            Shell(Quoted((ProgramFolder() / "quilvar-audio").string()) + " " +
                  Quoted((damaged / row.file).string()) + " " + Quoted(older.string()) + " 2>&1");
        ASSERT_GT(damaged.FailedReads(), failedBefore) << "the job never met the damage";
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr(row.file));
        // The byte named is that of a read the damage failed: at most a read's length before it.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.output, m, std::regex("read error at byte ([0-9,]+)")))
            << run.output;
        std::string digits = m[1];
        std::erase(digits, ',');
        const int64_t at = std::stoll(digits);
        EXPECT_LT(at, row.offset + kDamage) << run.output;
        EXPECT_GT(at, row.offset - (1 << 20)) << run.output;
        EXPECT_THAT(run.output, testing::Not(testing::ContainsRegex("code|unexpected"))) << run.output;
        EXPECT_EQ(Checksum(older), before);
        EXPECT_THAT(SortedNames(outputs.Path()), testing::ElementsAre("older.wav"));
    }
}

}  // namespace
