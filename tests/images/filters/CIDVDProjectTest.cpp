/*
 * Builds small project bundles in a temporary folder and checks what CIDVDProject makes of them:
 * whether a bundle counts as a project, how many assets it has and where each one lies. Most tests
 * go the same way: a property list is put together in memory, WriteProject stores it as the
 * bundle's ProjectData, and Spec hands the bundle to CIDVDProject. Two layouts are covered, one
 * with numbered children under "Asset folder" and one with a dictionary under "Doom of Fate
 * Assets". In both, assets are asked for by numbers that start at 1.
 */
#include "images/filters/CIDVDProject.h"

#include "core/types/AliasRecord.h"
#include "platform/Plist.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

fs::path ProjectData(const fs::path& bundle)
{
    return bundle / "Contents" / "Resources" / "ProjectData";
}

// Uses EXPECT, as gtest's ASSERT macros need a function that returns void. Returning the bundle
// lets a call stand where its path is wanted. Some tests write the same bundle again in each round
// of a loop, so every write has to replace the former project.
fs::path WriteProject(const fs::path& bundle, const PlistValue& project,
                      platform::PlistFormat format = platform::PlistFormat::kXml)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(platform::WritePlist(project, format, bytes), 0);
    WriteBytes(ProjectData(bundle), bytes);
    return bundle;
}

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// The asset-folder layout with these children under their numbers.
PlistValue AssetFolderProject(const std::string& count, const std::map<int, std::string>& files)
{
    // The count is text, not a number, and is independent of how many children follow, so a test
    // can make the two disagree.
    PlistDictionary children{{"Count", count}};
    for (const auto& [n, file] : files)
        children[std::to_string(n)] = PlistDictionary{{"Asset filename", file}};
    // The padding alone takes 100 bytes in either format, so a project made here is never refused
    // for being too short.
    return PlistDictionary{
        {"Asset folder", PlistDictionary{{"Base info", PlistDictionary{{"Children", children}}}}},
        {"Padding", std::string(100, ' ')}};
}

}  // namespace

TEST(CIDVDProject, RefusesProjectDataItCannotOrMustNotRead)
{
    const TempFolder temp;
    const fs::path missing = temp / "missing.dvdproj";
    // The folders exist but ProjectData does not, so it is the file itself that cannot be found.
    fs::create_directories(missing / "Contents" / "Resources");
    // A whole, valid list of 99 bytes is still too short to be a project; at 100 bytes it is one.
    std::string small = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n";
    // The list has 65 characters, so 34 newlines are added. White space after the root element
    // keeps the XML well formed, which leaves the length as the only reason to refuse it.
    small.resize(99, '\n');
    const fs::path tiny = temp / "tiny.dvdproj";
    WriteText(ProjectData(tiny), small);
    const fs::path enough = temp / "enough.dvdproj";
    WriteText(ProjectData(enough), small + "\n");
    EXPECT_TRUE(CIDVDProject::IsValidIDVDProject(Spec(enough)));
    const fs::path huge = temp / "huge.dvdproj";
    // The string is as long as the size limit by itself, so the markup around it takes the file
    // over.
    WriteProject(huge, PlistDictionary{{"Padding", std::string(CIDVDProject::kMaxProjectDataSize, 'x')}});
    const fs::path array = temp / "array.dvdproj";
    // 200 characters get past the minimum length; what is wrong here is a root that is an array
    // instead of a dictionary.
    WriteProject(array, platform::PlistArray{std::string(200, 'x')});
    const fs::path binary = temp / "binary.dvdproj";
    // Content that would do as XML, so only the binary format can be the reason for refusal.
    WriteProject(binary, AssetFolderProject("1", {{1, "/"}}), platform::PlistFormat::kBinary);
    const fs::path folder = temp / "folder.dvdproj";
    // Puts a directory where the file should be.
    fs::create_directories(ProjectData(folder));
    const fs::path damaged = temp / "damaged.dvdproj";
    // Breaks off inside a key; the 200 brackets make it long enough to reach the parser.
    WriteText(ProjectData(damaged), "<?xml version=\"1.0\"?><plist><dict><key>Count" + std::string(200, '<'));

    for (const fs::path& bundle : {missing, tiny, huge, array, binary, folder, damaged}) {
        SCOPED_TRACE(bundle.filename().string());
        EXPECT_FALSE(CIDVDProject::IsValidIDVDProject(Spec(bundle)));
        // A refused bundle can still be constructed without an exception; it then behaves as a
        // project with no assets.
        const CIDVDProject project(Spec(bundle));
        EXPECT_EQ(project.NumAssets(), 0);
        TFSSpec location;
        EXPECT_FALSE(project.GetNthAssetLocation(1, location));
    }
}

TEST(CIDVDProject, ReadsAHandWrittenAssetFolderProject)
{
    const TempFolder temp;
    WriteText(temp / "one.mov", "1");
    WriteText(temp / "three.mov", "3");
    const fs::path bundle = temp / "Trip.dvdproj";
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Asset folder</key>
  <dict>
    <key>Base info</key>
    <dict>
      <key>Children</key>
      <dict>
        <key>Count</key><string>3</string>
        <key>1</key><dict><key>Asset filename</key><string>)" +
                             (temp / "one.mov").string() + R"(</string></dict>
        <key>3</key><dict><key>Asset filename</key><string>)" +
                             (temp / "three.mov").string() + R"(</string></dict>
      </dict>
    </dict>
  </dict>
</dict>
</plist>
)";
    WriteText(ProjectData(bundle), text);
    // Kept for the comparison at the end, which shows that reading a project does not alter it.
    const auto before = ReadBytes(ProjectData(bundle));

    ASSERT_TRUE(CIDVDProject::IsValidIDVDProject(Spec(bundle)));
    const CIDVDProject project(Spec(bundle));
    // The number comes from Count, although only children 1 and 3 exist. A caller that walks from
    // 1 to NumAssets must therefore expect gaps, such as number 2 below.
    EXPECT_EQ(project.NumAssets(), 3);
    TFSSpec location;
    ASSERT_TRUE(project.GetNthAssetLocation(1, location));
    EXPECT_EQ(location.GetPOSIXPath(), (temp / "one.mov").string());
    EXPECT_FALSE(project.GetNthAssetLocation(2, location));
    ASSERT_TRUE(project.GetNthAssetLocation(3, location));
    EXPECT_EQ(location.GetPOSIXPath(), (temp / "three.mov").string());
    // 0 and 4 lie just outside the range of 1 to 3.
    EXPECT_FALSE(project.GetNthAssetLocation(0, location));
    EXPECT_FALSE(project.GetNthAssetLocation(4, location));
    EXPECT_EQ(ReadBytes(ProjectData(bundle)), before);
}

// Leading blanks are skipped and digits are read up to the first other character, so "7 titles"
// gives 7. Text without digits, negative numbers and numbers too large for 32 bits give 0; cut to
// 32 bits, 99999999999 would have become 1215752191.
TEST(CIDVDProject, CountsTheTextOfCount)
{
    const TempFolder temp;
    const struct {
        std::string count;
        int32_t expected;
    } cases[] = {{"2", 2}, {" 12", 12}, {"7 titles", 7}, {"none", 0}, {"-4", 0}, {"99999999999", 0}, {"", 0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.count);
        // There are no children at all, so the result can only come from the text.
        const fs::path bundle = WriteProject(temp / "p.dvdproj", AssetFolderProject(test.count, {}));
        EXPECT_EQ(CIDVDProject(Spec(bundle)).NumAssets(), test.expected);
    }
}

TEST(CIDVDProject, TakesOnlyAbsolutePathsOfBoundedLength)
{
    const TempFolder temp;
    WriteText(temp / "clip.mov", "c");
    // The folder has to exist: "sub/../clip.mov" then leads to a real file, and the refusal is due
    // to the ".." in the path.
    fs::create_directories(temp / "sub");
    // 200 letters, a slash and 900 more letters, so with the temporary folder in front the path is
    // longer than 1102 characters.
    const std::string deep = temp.Path().string() + "/" + std::string(1100, 'a').insert(200, "/");
    const struct {
        std::string path;
        bool found;
    } cases[] = {
        {(temp / "clip.mov").string(), true},
        {(temp / "sub" / ".." / "clip.mov").string(), false},
        {"clip.mov", false},
        {deep, false},
        {(temp / "gone.mov").string(), false},
    };
    for (const auto& test : cases) {
        // Cut to 80 characters to keep the long path out of the failure message.
        SCOPED_TRACE(test.path.substr(0, 80));
        const fs::path bundle = WriteProject(temp / "p.dvdproj", AssetFolderProject("1", {{1, test.path}}));
        TFSSpec location;
        EXPECT_EQ(CIDVDProject(Spec(bundle)).GetNthAssetLocation(1, location), test.found);
    }
}

TEST(CIDVDProject, ReadsTheAssetDictionaryLayout)
{
    const TempFolder temp;
    WriteText(temp / "by-alias.mov", "a");
    WriteText(temp / "by-path.mov", "p");
    const std::vector<uint8_t> alias = AliasRecord::Make(Spec(temp / "by-alias.mov"), nullptr).Encode();
    // Only "a" and "c" can be used. "b" is marked as percent encoded but has neither alias nor
    // path, "d" has a path but lacks both the mark and the path type, and "e" is not a dictionary.
    const PlistDictionary assets{
        {"a",
         PlistDictionary{{"Asset Percent Encoded", true}, {"Asset Alias Info", platform::PlistData(alias)}}},
        {"b", PlistDictionary{{"Asset Percent Encoded", true}, {"Asset Theme UUID", "1234"}}},
        {"c", PlistDictionary{{"Asset Percent Encoded", true},
                              {"Asset Path Type", int64_t(CIDVDProject::kAbsolutePathType)},
                              {"Asset Path", (temp / "by-path.mov").string()}}},
        {"d", PlistDictionary{{"Asset Path", (temp / "by-path.mov").string()}}},
        {"e", "not a dictionary"},
    };
    const fs::path bundle =
        WriteProject(temp / "p.dvdproj",
                     PlistDictionary{{"Doom of Fate Assets", assets}, {"Padding", std::string(100, ' ')}});
    const CIDVDProject project(Spec(bundle));
    ASSERT_EQ(project.NumAssets(), 2);
    TFSSpec location;
    // Numbers run over the usable entries only, in key order: "a" is 1 and "c" is 2, with no gap
    // for "b".
    ASSERT_TRUE(project.GetNthAssetLocation(1, location));
    EXPECT_EQ(location.GetPOSIXPath(), (temp / "by-alias.mov").string());
    ASSERT_TRUE(project.GetNthAssetLocation(2, location));
    EXPECT_EQ(location.GetPOSIXPath(), (temp / "by-path.mov").string());
    EXPECT_FALSE(project.GetNthAssetLocation(3, location));
}

TEST(CIDVDProject, APathOfAnotherTypeIsNoLocation)
{
    const TempFolder temp;
    WriteText(temp / "clip.mov", "c");
    // The file exists, so the path would lead somewhere if its type were ignored. The six alias
    // bytes do not yield a location either.
    const PlistDictionary asset{{"Asset Percent Encoded", true},
                                {"Asset Path Type", int64_t(0x72656C42)},
                                {"Asset Path", (temp / "clip.mov").string()},
                                {"Asset Alias Info", platform::PlistData{1, 2, 3, 4, 5, 6}}};
    const fs::path bundle = WriteProject(
        temp / "p.dvdproj", PlistDictionary{{"Doom of Fate Assets", PlistDictionary{{"x", asset}}},
                                            {"Padding", std::string(100, ' ')}});
    const CIDVDProject project(Spec(bundle));
    // The asset is counted although it cannot be located, unlike an entry with neither path nor
    // alias, which is not counted.
    EXPECT_EQ(project.NumAssets(), 1);
    TFSSpec location;
    EXPECT_FALSE(project.GetNthAssetLocation(1, location));
}
