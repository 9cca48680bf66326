#include "core/types/USafeFileName.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(USafeFileName, NamesFromOutsideBecomeOneComponent)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    for (const Case& c : {
             Case{"Holiday 2024", "Holiday 2024"},
             Case{"../../etc/passwd", ".._.._etc_passwd"},
             Case{"/absolute", "_absolute"},
             Case{".", "_"},
             Case{"..", "__"},
             Case{"...", "..."},
             Case{"", "Untitled"},
             Case{std::string("nul\0byte", 8), "nul_byte"},
             Case{"two\nlines\r", "two_lines_"},
             Case{"tab\there", "tab_here"},
             Case{"Show: Part 1 [HD]", "Show: Part 1 [HD]"},
         }) {
        const TCFString made =
            USafeFileName::Make(TCFString(QString::fromUtf8(c.name.data(), qsizetype(c.name.size()))));
        EXPECT_EQ(made.UTF8(), c.expected) << c.name;
        EXPECT_TRUE(USafeFileName::IsSafe(made)) << c.name;
    }
    EXPECT_FALSE(USafeFileName::IsSafe(TCFString("a/b")));
    EXPECT_FALSE(USafeFileName::IsSafe(TCFString("..")));
    EXPECT_EQ(USafeFileName::Make(TCFString(""), TCFString("/")).UTF8(), "_");
}

TEST(USafeFileName, LongNamesAreCutBetweenCharactersAndKeepTheirExtension)
{
    // "é" as e and a combining accent: three bytes that one character takes; 100 of them are 300 bytes.
    std::string accented;
    for (int i = 0; i < 100; ++i)
        accented += "e\xCC\x81";
    const std::string made = USafeFileName::Make(TCFString(accented + ".mp4")).UTF8();
    EXPECT_LE(made.size(), 255u);
    EXPECT_EQ(made.size(), 83 * 3 + 4u);  // whole characters only: no accent left without its letter
    EXPECT_EQ(made.substr(made.size() - 4), ".mp4");

    // A family emoji is one character of seven code points; it goes whole or not at all.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string longName = std::string(240, 'x') + family;
    const std::string cut = USafeFileName::Make(TCFString(longName)).UTF8();
    EXPECT_EQ(cut, std::string(240, 'x'));

    // The file system takes every name made.
    TempFolder folder;
    for (const std::string& name : {made, cut, std::string("../escape"), std::string("..")}) {
        const TFSSpec item =
            USafeFileName::ItemInFolder(TFSSpec::FromPOSIXPath(folder.Path().string()), TCFString(name));
        const std::filesystem::path path(item.GetPOSIXPath());
        EXPECT_EQ(path.parent_path(), folder.Path()) << name;
        std::ofstream(path) << "x";
        EXPECT_TRUE(std::filesystem::exists(path)) << name;
    }
    EXPECT_EQ(SortedNames(folder.Path()).size(), 4u);
}

}  // namespace
