// The ISO 9660 side of our images as Linux readers see it: the Rock Ridge modes, link counts and full
// names of a folder's items, read back by xorriso, isoinfo and 7z; the Joliet tree beside it unchanged.

#include "ImageSupport.h"
#include "builders/udf/CUDFBuilder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QString>
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Repeat(const char* piece, int times)
{
    return QString::fromUtf8(piece).repeated(times).toStdString();
}

// An item of the tree: its path below the root, its mode and whether it is a folder.
struct Item {
    std::string path;
    mode_t mode;
    bool folder = false;
};

// Names at the limits: Rock Ridge's one entry (250 bytes) and a reader's 255, in one- and
// several-byte characters; Joliet's 64 units, and past them; a name no longer than ISO 9660's 31.
const std::string kNameOf255 = Repeat("n", 251) + ".txt";
const std::string kNameOf250 = Repeat("m", 246) + ".txt";
const std::string kNameOf251 = Repeat("k", 247) + ".txt";
const std::string kUtf8NameOf255 = Repeat("é", 125) + "xxxxx";  // 125 two-byte letters across the split
const std::string kCjkNameOf255 = Repeat("日", 85);
const std::string kUdfNameOf127Units = Repeat("ж", 127);  // UDF's most of 16-bit letters
const std::string kJolietNameOf64 = Repeat("j", 60) + ".txt";
const std::string kJolietNameOf65 = Repeat("J", 61) + ".txt";
const std::string kIsoNameOf31 = Repeat("i", 27) + ".txt";

const Item kItems[] = {
    {"run.sh", 0755},
    {"private.txt", 0600},
    {"read-only.txt", 0444},
    {"Folder 700", 0700, true},
    {"Folder 700/inside.txt", 0640},
    {"Shared 2775", 02775, true},
    {kNameOf255, 0644},
    {kNameOf250, 0644},
    {kNameOf251, 0644},
    {kUtf8NameOf255, 0644},
    {kCjkNameOf255, 0644},
    {kUdfNameOf127Units, 0644},
    {kJolietNameOf64, 0644},
    {kJolietNameOf65, 0644},
    {kIsoNameOf31, 0644},
};

void MakeTree(const fs::path& root)
{
    fs::create_directories(root);
    for (const Item& item : kItems) {
        const fs::path path = root / item.path;
        if (item.folder)
            fs::create_directories(path);
        else
            WriteText(path, "the file " + item.path + "\n");
    }
    // A file of two names, one of them in a folder.
    WriteText(root / "linked.dat", "one file, two names\n");
    fs::create_hard_link(root / "linked.dat", root / "Folder 700" / "also linked.dat");
    for (const Item& item : kItems)
        ::chmod((root / item.path).c_str(), item.mode);
}

// The mode as `ls -l` writes it.
std::string ModeText(mode_t mode, bool folder)
{
    std::string text = folder ? "d" : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    if (mode & S_ISGID)
        text[6] = (mode & S_IXGRP) ? 's' : 'S';
    return text;
}

// xorriso's listing: each path below the root with its mode text and link count.
std::map<std::string, std::pair<std::string, int>> XorrisoListing(const fs::path& image,
                                                                  const std::string& options = {})
{
    std::map<std::string, std::pair<std::string, int>> listing;
    std::istringstream lines(ShellOutput("xorriso " + options + "-indev " + Quoted(image.string()) +
                                         " -find / -exec lsdl -- 2>/dev/null"));
    const std::regex line(R"(^([-dlrwxsStT]{10}) +([0-9]+) .* '/(.+)'$)");
    for (std::string text; std::getline(lines, text);)
        if (std::smatch m; std::regex_match(text, m, line))
            listing[m[3]] = {m[1], std::stoi(m[2])};
    return listing;
}

// isoinfo's Rock Ridge listing of a folder: each name with its mode text and link count.
std::map<std::string, std::pair<std::string, int>> IsoinfoListing(const fs::path& image,
                                                                  const std::string& folder)
{
    std::map<std::string, std::pair<std::string, int>> listing;
    std::istringstream lines(ShellOutput("isoinfo -R -l -i " + Quoted(image.string()) + " 2>/dev/null"));
    const std::regex line(R"(^([-dlrwxsStT]{10}) +([0-9]+) .*\] +(.+?) *$)");
    bool inFolder = false;
    for (std::string text; std::getline(lines, text);) {
        if (text.rfind("Directory listing of ", 0) == 0) {
            inFolder = text == "Directory listing of " + folder;
            continue;
        }
        if (std::smatch m; inFolder && std::regex_match(text, m, line))
            listing[m[3]] = {m[1], std::stoi(m[2])};
    }
    return listing;
}

// The paths below `root` of what a folder holds, and of what isoinfo lists of the image's Joliet tree.
std::set<std::string> PathsIn(const fs::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(entry.path().lexically_relative(root).string());
    return paths;
}

// The paths of the image's Joliet tree, as xorriso reads it when told to leave Rock Ridge aside.
std::set<std::string> JolietPaths(const fs::path& image)
{
    std::set<std::string> paths;
    for (const auto& [path, item] : XorrisoListing(image, "-read_fs norock "))
        paths.insert(path);
    return paths;
}

std::unique_ptr<CISOBuilder> MakeImage(bool bridge, const fs::path& tree, const fs::path& image,
                                       bool posix = true)
{
    std::unique_ptr<CISOBuilder> builder = bridge
                                               ? std::unique_ptr<CISOBuilder>(std::make_unique<CUDFBuilder>())
                                               : std::make_unique<CISOBuilder>();
    builder->SetUsePosixExtensions(posix);
    AddFolder(*builder, tree);
    WriteImage(*builder, image);
    return builder;
}

}  // namespace

// Every item keeps its mode, its link count and its full name for each reader, in a plain ISO 9660 and
// Joliet image and in the ISO side of a UDF bridge.
TEST(RockRidge, ReadersSeeTheModesLinksAndFullNamesOfTheFolder)
{
    for (const bool bridge : {false, true}) {
        SCOPED_TRACE(bridge ? "UDF bridge" : "ISO 9660 and Joliet");
        TempFolder work;
        const fs::path tree = work / "Trip";
        MakeTree(tree);
        const fs::path image = work / "trip.iso";
        MakeImage(bridge, tree, image);

        const auto xorriso = XorrisoListing(image);
        const std::map<std::string, std::map<std::string, std::pair<std::string, int>>> isoinfo = {
            {"", IsoinfoListing(image, "/")}, {"Folder 700/", IsoinfoListing(image, "/Folder 700/")}};
        for (const Item& item : kItems) {
            SCOPED_TRACE(item.path.size() > 40
                             ? item.path.substr(0, 20) + "… of " + std::to_string(item.path.size())
                             : item.path);
            ASSERT_TRUE(xorriso.count(item.path)) << testing::PrintToString(xorriso);
            EXPECT_EQ(xorriso.at(item.path).first, ModeText(item.mode, item.folder));
            // isoinfo leaves the set-id and sticky bits out of what it shows.
            const size_t slash = item.path.find('/');
            const auto& folder = isoinfo.at(slash == std::string::npos ? "" : item.path.substr(0, slash + 1));
            const std::string name = slash == std::string::npos ? item.path : item.path.substr(slash + 1);
            ASSERT_TRUE(folder.count(name)) << testing::PrintToString(folder);
            EXPECT_EQ(folder.at(name).first, ModeText(item.mode & 0777, item.folder));
        }
        // A folder is linked from its parent, its own "." and the ".." of each folder in it; a file from
        // each of its names.
        EXPECT_EQ(isoinfo.at("").at("Folder 700").second, 2);
        EXPECT_EQ(isoinfo.at("").at(".").second, 4);
        EXPECT_EQ(isoinfo.at("").at("linked.dat").second, 2);
        EXPECT_EQ(isoinfo.at("Folder 700/").at("also linked.dat").second, 2);
        EXPECT_EQ(isoinfo.at("").at("run.sh").second, 1);

        // 7z takes the Joliet names out, as isoinfo reads them, each name that Joliet holds whole with
        // its bytes.
        const fs::path out = work / "out";
        const ShellResult x =
            Shell("7z x -tiso -y -o" + Quoted(out.string()) + " " + Quoted(image.string()) + " 2>&1");
        ASSERT_EQ(x.status, 0) << x.output;
        EXPECT_EQ(PathsIn(out), JolietPaths(image));
        // The UDF side of a bridge is as it was: every name whole but the one of 255 one-byte
        // characters, which UDF holds to 254, keeping its extension.
        if (bridge) {
            const fs::path udf = work / "udf";
            ASSERT_EQ(Shell("7z x -tudf -y -o" + Quoted(udf.string()) + " " + Quoted(image.string())).status,
                      0);
            std::set<std::string> expected = PathsIn(tree);
            expected.erase(kNameOf255);
            const std::string cut = kNameOf255.substr(0, 250) + ".txt";
            expected.insert(cut);
            EXPECT_EQ(PathsIn(udf), expected);
            EXPECT_EQ(ReadText(udf / cut), ReadText(tree / kNameOf255));
        }
        for (const Item& item : kItems) {
            if (!item.folder && QString::fromStdString(item.path).size() <= 64) {
                EXPECT_EQ(ReadText(out / item.path), ReadText(tree / item.path)) << item.path.substr(0, 30);
            }
        }
    }
}

// The Joliet tree is as it was: names of up to 64 units whole, longer ones cut to 64.
TEST(RockRidge, TheJolietNamesStayAsTheyWere)
{
    TempFolder work;
    const fs::path tree = work / "Trip";
    MakeTree(tree);
    const fs::path image = work / "trip.iso";
    MakeImage(false, tree, image);
    const std::string joliet = ShellOutput("isoinfo -J -f -i " + Quoted(image.string()) + " 2>/dev/null");
    EXPECT_THAT(joliet, testing::HasSubstr("/" + kJolietNameOf64 + "\n"));
    EXPECT_THAT(joliet, testing::Not(testing::HasSubstr(kJolietNameOf65)));
    EXPECT_THAT(joliet, testing::HasSubstr("/private.txt\n"));
}

// The settings' POSIX extensions box chooses: with it off the image is plain ISO 9660 and Joliet, as
// readers that list the extensions' signature find it.
TEST(RockRidge, AnImageWithTheBoxOffCarriesNone)
{
    TempFolder work;
    const fs::path tree = work / "Trip";
    MakeTree(tree);
    for (const bool posix : {true, false}) {
        const fs::path image = work / (posix ? "on.iso" : "off.iso");
        MakeImage(false, tree, image, posix);
        const std::string described = ShellOutput("isoinfo -d -i " + Quoted(image.string()) + " 2>/dev/null");
        EXPECT_EQ(described.find("Rock Ridge signatures") != std::string::npos, posix) << described;
    }
}
