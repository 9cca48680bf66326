#include "SoxFiles.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

ShellResult AudioTool(const std::string& arguments)
{
    return Shell(Quoted((ProgramFolder() / "quilvar-audio").string()) + " " + arguments + " 2>&1");
}

TEST(AudioTool, AFileTakesItsNameWholeAndAPipeIsWrittenNotReplaced)
{
    SoxFiles& sox = SoxFiles::Shared();
    const fs::path source = sox.Make("tool.wav", "-b 16 -e signed");
    const std::vector<uint8_t> expected = sox.AsCDAudio(source);
    const fs::path folder = sox.Folder() / "tool";
    fs::create_directories(folder);

    // Replacing a file leaves nothing aside.
    const fs::path raw = folder / "out.raw";
    WriteBytes(raw, std::vector<uint8_t>(10, 7));
    ASSERT_EQ(AudioTool(Quoted(source.string()) + " " + Quoted(raw.string())).status, 0);
    EXPECT_EQ(ReadBytes(raw), expected);
    EXPECT_FALSE(fs::exists(folder / "out.raw.partial"));
    // A WAVE file holds little-endian samples: what it gets when no format is asked for.
    const fs::path wave = folder / "out.wav";
    const ShellResult waved = AudioTool(Quoted(source.string()) + " " + Quoted(wave.string()));
    ASSERT_EQ(waved.status, 0) << waved.output;
    EXPECT_EQ(sox.AsCDAudio(wave), expected);

    // A pipe stays a pipe and carries the whole sound.
    const fs::path pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path copied = folder / "from-pipe.raw";
    const ShellResult piped =
        Shell("timeout 30 cat " + Quoted(pipe.string()) + " > " + Quoted(copied.string()) + " & " +
              Quoted((ProgramFolder() / "quilvar-audio").string()) + " " + Quoted(source.string()) + " " +
              Quoted(pipe.string()) + "; status=$?; wait; exit $status");
    ASSERT_EQ(piped.status, 0) << piped.output;
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(ReadBytes(copied), expected);
    EXPECT_FALSE(fs::exists(folder / "pipe.partial"));

    // A file that is not sound leaves the named output as it was.
    const fs::path notSound = folder / "text.wav";
    WriteBytes(notSound, std::vector<uint8_t>(4000, 'x'));
    const fs::path kept = folder / "kept.raw";
    WriteBytes(kept, std::vector<uint8_t>(3, 1));
    const ShellResult refused = AudioTool(Quoted(notSound.string()) + " " + Quoted(kept.string()));
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.output, testing::HasSubstr("not a sound file"));
    EXPECT_EQ(ReadBytes(kept), std::vector<uint8_t>(3, 1));
    EXPECT_FALSE(fs::exists(folder / "kept.raw.partial"));
}

}  // namespace
