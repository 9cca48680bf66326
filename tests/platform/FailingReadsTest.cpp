// The damaged folder the reading jobs are tried on: reads over its failing range fail with EIO, and
// every other read gives the file's own bytes.
#include "support/FailingReads.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(FailingReads, FailsOnlyTheReadsOverItsRange)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    TempFolder temp;
    std::string bytes(1 << 20, '\0');
    // 7 * 256 is a multiple of 256, so the first term alone would repeat every 256 bytes. Adding
    // the block number makes neighbouring 4096-byte blocks differ, and data from the wrong block
    // is noticed.
    for (size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = char(at * 7 + at / 4096);
    WriteText(temp / "inner" / "sound.flac", bytes);
    // The failing range runs from 600000 up to, but not including, 665536, so the read at 630000
    // below lies inside it and the first 4096 bytes lie well before it.
    FailingReads damaged(temp.Path(), {{"inner/sound.flac", 600000, 65536}});
    const ShellResult whole =
        Shell("cat " + Quoted((damaged / "inner" / "sound.flac").string()) + " >/dev/null");
    EXPECT_NE(whole.status, 0) << "a whole read passes the damage";
    EXPECT_THAT(whole.output, testing::HasSubstr("Input/output error"));

    const int descriptor = ::open((damaged / "inner" / "sound.flac").c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    std::string start(4096, '\0');
    EXPECT_EQ(::pread(descriptor, start.data(), start.size(), 0), ssize_t(start.size()));
    EXPECT_EQ(start, bytes.substr(0, start.size()));
    std::string inside(16, '\0');
    // Cleared first so that the EIO seen below comes from this pread.
    errno = 0;
    EXPECT_EQ(::pread(descriptor, inside.data(), inside.size(), 630000), -1);
    EXPECT_EQ(errno, EIO);
    ::close(descriptor);
    EXPECT_GT(damaged.FailedReads(), 0);
}

}  // namespace
