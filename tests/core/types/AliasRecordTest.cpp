#include "core/types/AliasRecord.h"

#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// The size and modification time stat prints, the time in nanoseconds.
FileStamp StatStamp(const fs::path& file)
{
    std::istringstream text(ShellOutput("stat -c '%s %Y %.9Y' " + Quoted(file.string())));
    FileStamp stamp;
    int64_t seconds = 0;
    std::string exact;
    text >> stamp.size >> seconds >> exact;
    const std::string fraction = exact.substr(exact.find('.') + 1);
    stamp.modifiedNanoseconds = seconds * 1000000000 + std::stoll(fraction);
    return stamp;
}

// A short grainy movie, as a user's camera would leave it.
fs::path MakeMovie(const fs::path& file, int seconds)
{
    fs::create_directories(file.parent_path());
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -vf noise=alls=12:allf=t -t " +
                std::to_string(seconds) + " -c:v mpeg2video -f mpeg " + Quoted(file.string()));
    return file;
}

// A record of the first version, as it wrote them for /home/user/b/c.txt (inode 1234 on the volume
// "Home"), relative to /home/user/a.
constexpr uint8_t kFirstVersionRecord[] = {
    'Q', 'A', 'l', 's', 0, 1,  0,   0,   0,   0,   0,   10,  '.', '.', '/', 'b', '/', 'c', '.', 't',
    'x', 't', 0,   0,   0, 18, '/', 'h', 'o', 'm', 'e', '/', 'u', 's', 'e', 'r', '/', 'b', '/', 'c',
    '.', 't', 'x', 't', 0, 0,  0,   4,   'H', 'o', 'm', 'e', 0,   0,   0,   0,   0,   0,   4,   0xD2,
};

}  // namespace

// A file's record keeps its size and date as stat reads them; moved, the file keeps both, and edited, it
// does not. A folder's record keeps none, its date being that of its last entry's change.
TEST(AliasRecord, KeepsAFilesSizeAndDateBesideItsPathAndId)
{
    const TempFolder temp;
    const fs::path movie = MakeMovie(temp / "Movies/Harbour.mpg", 1);
    const AliasRecord made = AliasRecord::Make(Spec(movie), nullptr);
    ASSERT_TRUE(made.stamp);
    EXPECT_EQ(*made.stamp, StatStamp(movie));

    AliasRecord read;
    ASSERT_EQ(AliasRecord::Parse(made.Encode(), read), kNoErr);
    EXPECT_EQ(read.absolutePath, movie.string());
    EXPECT_EQ(read.inode, made.inode);
    EXPECT_EQ(read.stamp, made.stamp);

    const fs::path moved = temp / "Kept/Harbour (final).mpg";
    fs::create_directories(moved.parent_path());
    ShellOutput("mv " + Quoted(movie.string()) + " " + Quoted(moved.string()));
    EXPECT_EQ(FileStamp::Of(moved.string()), read.stamp) << "moved, the file is the same";
    ShellOutput("touch -m -d '2001-02-03 04:05:06' " + Quoted(moved.string()));
    EXPECT_NE(FileStamp::Of(moved.string()), read.stamp) << "edited, its date is another";
    EXPECT_FALSE(FileStamp::Of((temp / "gone.mpg").string()));

    const AliasRecord folder = AliasRecord::Make(Spec(temp / "Kept"), nullptr);
    EXPECT_TRUE(folder.isFolder);
    EXPECT_FALSE(folder.stamp);
    ASSERT_EQ(AliasRecord::Parse(folder.Encode(), read), kNoErr);
    EXPECT_TRUE(read.isFolder);
    EXPECT_FALSE(read.stamp);
}

// Projects and settings saved before the stamp was kept hold records of the first version: they read as
// before, without a stamp, and a record written again is of the new version, read back the same.
TEST(AliasRecord, RecordsOfTheFirstVersionReadAsBefore)
{
    AliasRecord record;
    ASSERT_EQ(AliasRecord::Parse(kFirstVersionRecord, record), kNoErr);
    EXPECT_EQ(record.relativePath, "../b/c.txt");
    EXPECT_EQ(record.absolutePath, "/home/user/b/c.txt");
    EXPECT_EQ(record.volumeName, "Home");
    EXPECT_EQ(record.inode, 1234u);
    EXPECT_FALSE(record.isFolder);
    EXPECT_FALSE(record.stamp);

    const std::vector<uint8_t> again = record.Encode();
    EXPECT_EQ(again[5], kAliasRecordVersion);
    AliasRecord reread;
    ASSERT_EQ(AliasRecord::Parse(again, reread), kNoErr);
    EXPECT_EQ(reread.absolutePath, record.absolutePath);
    EXPECT_EQ(reread.relativePath, record.relativePath);
    EXPECT_EQ(reread.inode, record.inode);
    EXPECT_FALSE(reread.stamp);
}

// A record cut inside its stamp, a stamp on a folder, a negative size or a version to come are damaged
// records, not files without a stamp.
TEST(AliasRecord, DamagedStampsAreRefused)
{
    AliasRecord file;
    file.absolutePath = "/home/user/Movies/Harbour.mpg";
    file.inode = 77;
    file.stamp = FileStamp{1234567, 1700000000123456789};
    const std::vector<uint8_t> whole = file.Encode();
    AliasRecord read;
    ASSERT_EQ(AliasRecord::Parse(whole, read), kNoErr);
    EXPECT_EQ(read.stamp, file.stamp);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside the stamp", {whole.begin(), whole.end() - 4}});
    cases.push_back({"a folder with a stamp", whole});
    cases.back().bytes[7] |= 1;
    cases.push_back({"a negative size", whole});
    cases.back().bytes[whole.size() - 16] = 0x80;
    cases.push_back({"a later version", whole});
    cases.back().bytes[5] = uint8_t(kAliasRecordVersion + 1);
    for (const Case& c : cases)
        EXPECT_EQ(AliasRecord::Parse(c.bytes, read), kErrParam) << c.what;
}
