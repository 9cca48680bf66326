// Disc images as users bring them, each made by an outside tool from one folder of real-looking files
// (names with a backslash, an emoji, letters outside ASCII, a deep folder, an empty file, a movie's worth
// of noise): read as the program reads an image, every name is the one isoinfo lists for the tree the
// program shows, and every file holds its source's bytes. A cut image refuses what it lost, in an error,
// never in bytes that were not there. A new kind of image is a new row.
#include "images/CISOVolume.h"
#include "images/CImageReader.h"
#include "platform/Errors.h"
#include "platform/ImageVolume.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder the images are made of: one of each kind of name and size a user's folder has.
void MakeSourceFolder(const fs::path& folder)
{
    std::mt19937 noise(7);
    std::vector<uint8_t> film(300000);
    for (uint8_t& byte : film)
        byte = uint8_t(noise());
    fs::create_directories(folder / "a" / "b" / "c" / "d");
    WriteBytes(folder / "Holiday Film.mpg", film);
    WriteText(folder / "notes\\back.txt", "back");
    WriteText(folder / "emoji \xF0\x9F\x98\x80.txt", "smile");
    WriteText(folder / "\xC3\x9Cn\xC3\xAF"
                       "c\xC3\xB8"
                       "d\xC3\xA9.txt",
              "x");
    WriteText(folder / "empty.txt", "");
    // Makers give an empty file the next free sector, which after the film lies past a cut at half.
    WriteText(folder / "z empty.txt", "");
    film.resize(5000);
    WriteBytes(folder / "a" / "b" / "c" / "d" / "deep.bin", film);
}

// Every path of the tree the program shows, folders with a trailing slash, each file's bytes beside it;
// a file that fails to read keeps its error in place of its bytes.
struct Listing {
    std::set<std::string> paths;
    std::map<std::string, std::vector<uint8_t>> bytes;
    std::map<std::string, int32_t> failures;
};

void Walk(platform::VolumeTree& tree, const std::string& folder, Listing& listing)
{
    std::vector<platform::VolumeItem> items;
    ASSERT_EQ(tree.List(folder, items), kNoErr) << folder;
    for (const platform::VolumeItem& item : items) {
        const std::string path = folder + (folder == "/" ? "" : "/") + item.name;
        if (item.folder) {
            listing.paths.insert(path + "/");
            Walk(tree, path, listing);
            continue;
        }
        listing.paths.insert(path);
        std::unique_ptr<platform::VolumeFile> file;
        int32_t error = tree.Open(path, file);
        std::vector<uint8_t> content(size_t(item.size));
        size_t done = 0;
        if (error == kNoErr && !content.empty())
            error = file->Read(0, content, done);
        if (error != kNoErr)
            listing.failures[path] = error;
        else
            listing.bytes[path] = std::vector<uint8_t>(content.begin(), content.begin() + long(done));
    }
}

// The paths isoinfo lists for one tree of the image ("-R" or "-J"); it writes Joliet's names in Latin-1,
// which iconv turns into the UTF-8 the program gives.
std::set<std::string> IsoinfoPaths(const fs::path& image, const char* tree)
{
    std::set<std::string> paths;
    const std::string toUTF8 = std::string(tree) == "-J" ? " | iconv -f ISO-8859-1 -t UTF-8" : "";
    const std::string listed = ShellOutput(std::string("isoinfo -f ") + tree + " -i " +
                                           Quoted(image.string()) + " 2>/dev/null" + toUTF8);
    size_t at = 0;
    while (at < listed.size()) {
        const size_t end = listed.find('\n', at);
        const std::string line = listed.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? listed.size() : end + 1;
        if (!line.empty())
            paths.insert(line);
    }
    return paths;
}

}  // namespace

TEST(ImageReadSweep, EachMakersImageReadsAsItsToolListsItWithTheSourcesBytes)
{
    TempFolder folder;
    const fs::path source = folder / "Holiday";
    MakeSourceFolder(source);
    struct Row {
        const char* what;
        std::string make;       // the command, with IMAGE and SOURCE standing for their paths
        const char* judgeTree;  // the tree isoinfo lists as the one the program shows
        bool cut = false;       // the image cut at half its length after it was made
    };
    const std::vector<Row> rows{
        {"genisoimage, Rock Ridge and Joliet", "genisoimage -quiet -R -J -o IMAGE SOURCE", "-R"},
        {"genisoimage, Rock Ridge only", "genisoimage -quiet -R -o IMAGE SOURCE", "-R"},
        {"genisoimage, Joliet only", "genisoimage -quiet -J -o IMAGE SOURCE", "-J"},
        {"xorriso as mkisofs, Rock Ridge and Joliet", "xorriso -as mkisofs -quiet -R -J -o IMAGE SOURCE",
         "-R"},
        {"xorriso's own form", "xorriso -outdev IMAGE -map SOURCE / -commit", "-R"},
        // genisoimage names a UDF file as it names its Joliet one: that listing judges the UDF tree.
        {"genisoimage, a UDF bridge", "genisoimage -quiet -udf -J -o IMAGE SOURCE", "-J"},
        {"genisoimage, cut at half its length", "genisoimage -quiet -R -J -o IMAGE SOURCE", "-R", true},
        {"xorriso, cut at half its length", "xorriso -as mkisofs -quiet -R -J -o IMAGE SOURCE", "-R", true},
        {"genisoimage, a UDF bridge cut at half its length", "genisoimage -quiet -udf -J -o IMAGE SOURCE",
         "-J", true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path image = folder / ("image" + std::to_string(++index) + ".iso");
        std::string command = row.make;
        command.replace(command.find("IMAGE"), 5, Quoted(image.string()));
        command.replace(command.find("SOURCE"), 6, Quoted(source.string()));
        ASSERT_EQ(Shell(command + " >/dev/null 2>&1").status, 0) << command;
        const std::set<std::string> listed = IsoinfoPaths(image, row.judgeTree);
        if (row.cut)
            fs::resize_file(image, fs::file_size(image) / 2);

        std::unique_ptr<CImageReader> reader;
        std::string message;
        ASSERT_EQ(OpenImageReader(image.string(), reader, message), kNoErr) << message;
        int32_t error = kNoErr;
        std::string words;
        std::unique_ptr<platform::VolumeTree> tree = platform::OpenUdfVolume(*reader, error, words);
        if (!tree)
            tree = OpenISOVolume(*reader, error);
        ASSERT_TRUE(tree) << "error " << error;
        Listing ours;
        Walk(*tree, "/", ours);
        if (HasFatalFailure())
            return;

        // The names: the ones isoinfo gives the same tree.
        std::set<std::string> expected;
        for (const std::string& path : listed)
            expected.insert(ours.paths.count(path + "/") ? path + "/" : path);
        EXPECT_EQ(ours.paths, expected);

        // The bytes: every file whose name kept its source's holds the source's bytes; a cut image's file
        // past the cut fails to read rather than giving bytes it does not have.
        int compared = 0;
        for (const auto& [path, bytes] : ours.bytes) {
            const fs::path original = source / path.substr(1);
            if (!fs::exists(original))
                continue;
            EXPECT_EQ(bytes, ReadBytes(original)) << path;
            ++compared;
        }
        if (row.cut) {
            EXPECT_FALSE(ours.failures.empty()) << "what the cut took is refused";
            // An empty file has no data for the cut to take, wherever its record says it would lie.
            for (const char* empty : {"/empty.txt", "/z empty.txt"}) {
                EXPECT_EQ(ours.failures.count(empty), 0u) << empty;
                EXPECT_EQ(ours.bytes[empty], std::vector<uint8_t>()) << empty;
            }
            for (const std::string& problem : tree->Problems())
                EXPECT_EQ(problem.find("empty.txt"), std::string::npos) << problem;
        } else {
            EXPECT_TRUE(ours.failures.empty()) << ours.failures.size() << " files failed to read";
            EXPECT_GE(compared, 3) << "the files whose names every tree keeps";
        }
    }
}
