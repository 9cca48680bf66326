/*
 * Checks which sector UDVDVideoLayout gives each file of a VIDEO_TS folder, counted from
 * VIDEO_TS.IFO. One test hands Plan made-up sizes and addresses. The others go through Folder,
 * which lists a real folder, has CIfoEdit read its IFOs and joins the placements back to file
 * names. Those results are held against an image made by genisoimage, against a lower-case copy of
 * the same folder, or against the failure expected once a file is damaged.
 */
#include "IsoListing.h"
#include "builders/dvdvideo/CIfoEdit.h"
#include "builders/udf/UDVDVideoLayout.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// The files of a folder and a reader of them.
struct Folder {
    // `files` and `paths` run in step: entry i of both is the same file. Placement::file is an
    // index into `files`, so neither may be reordered alone.
    std::vector<UDVDVideoLayout::FileInfo> files;
    std::vector<fs::path> paths;

    explicit Folder(const fs::path& folder)
    {
        std::vector<fs::path> items;
        for (const auto& entry : fs::directory_iterator(folder))
            items.push_back(entry.path());
        // directory_iterator promises no order; sorting gives the same indexes on each run.
        std::sort(items.begin(), items.end());
        for (const fs::path& item : items) {
            files.push_back({QString::fromStdString(item.filename().string()), fs::file_size(item)});
            paths.push_back(item);
        }
    }

    // Read through the IFO editor, as the builder reads them.
    std::vector<UDVDVideoLayout::Placement> Plan() const
    {
        // The fallback matters when no manager IFO is found: the path then names a file that does
        // not exist, so the failure comes from reading it. An empty folder has no paths[0] to take
        // the parent of.
        fs::path ifo = paths.empty() ? fs::path("VIDEO_TS.IFO") : paths[0].parent_path() / "VIDEO_TS.IFO";
        for (const fs::path& path : paths)
            if (QString::fromStdString(path.filename().string())
                    .compare("VIDEO_TS.IFO", Qt::CaseInsensitive) == 0)
                ifo = path;
        CIfoEdit edit;
        edit.Specify(TFSSpec::FromPOSIXPath(ifo.string()));
        return UDVDVideoLayout::Plan(files, UDVDVideoLayout::AddressesOf(edit));
    }

    // Name to offset from VIDEO_TS.IFO.
    std::map<std::string, int64_t> Offsets() const
    {
        std::map<std::string, int64_t> offsets;
        for (const UDVDVideoLayout::Placement& placed : Plan())
            offsets[files[placed.file].name.toStdString()] = placed.offset;
        return offsets;
    }
};

TEST(DVDVideoLayout, TitleVOBsFollowEachOtherAndBackupsEndTheirSets)
{
    // A manager ending at its sector 11 and one title set at sector 20 whose title VOBs begin 5 sectors
    // in and which ends at its sector 16.
    UDVDVideoLayout::IfoAddresses addresses;
    addresses.lastSector = 11;
    addresses.titleSets = {{20, 16, 0, 5}};
    const std::vector<UDVDVideoLayout::FileInfo> files = {
        {"VIDEO_TS.IFO", 4096}, {"VIDEO_TS.BUP", 4096},     {"VTS_01_0.IFO", 2048},
        {"VTS_01_0.BUP", 2048}, {"VTS_01_1.VOB", 3 * 2048}, {"vts_01_2.vob", 4 * 2048 - 100},
    };
    std::map<QString, uint32_t> offsets;
    for (const UDVDVideoLayout::Placement& placed : UDVDVideoLayout::Plan(files, addresses))
        offsets[files[placed.file].name] = placed.offset;
    // Backups are counted back from the end of their set. VIDEO_TS.BUP has 2 sectors and ends at
    // 11, so it starts at 10; VTS_01_0.BUP has 1 and ends at 20 + 16 = 36. The title VOBs run
    // forward from 20 + 5 = 25, and the first takes 3 sectors, which puts the second at 28.
    const std::map<QString, uint32_t> expected = {
        {"VIDEO_TS.IFO", 0},  {"VIDEO_TS.BUP", 10}, {"VTS_01_0.IFO", 20},
        {"VTS_01_1.VOB", 25}, {"vts_01_2.vob", 28}, {"VTS_01_0.BUP", 36},
    };
    EXPECT_EQ(offsets, expected);
    // The highest sector in use is 36, and counting from 0 makes that 37 sectors.
    EXPECT_EQ(UDVDVideoLayout::SpanSectors(files, UDVDVideoLayout::Plan(files, addresses)), 37u);

    // A title set said to end before its second VOB does leaves its backup over that VOB.
    addresses.titleSets[0].lastSector = 10;
    // The backup now falls on 20 + 10 = 30, while the second VOB, its partial last sector rounded
    // up, holds 28 to 31.
    const CaughtFailure over = FailureOf([&] { UDVDVideoLayout::Plan(files, addresses); });
    EXPECT_EQ(over.code, kErrFileDamaged);
    EXPECT_NE(over.message.find("\u201CVTS_01_0.BUP\u201D does not fit"), std::string::npos) << over.message;
    // A title set that no title names has no place.
    addresses.titleSets[0] = {0, 16, 0, 5};
    const CaughtFailure nowhere = FailureOf([&] { UDVDVideoLayout::Plan(files, addresses); });
    EXPECT_EQ(nowhere.code, kErrFileDamaged);
    EXPECT_NE(nowhere.message.find("\u201CVTS_01_0.IFO\u201D belongs to no title"), std::string::npos)
        << nowhere.message;
}

TEST(DVDVideoLayout, FilesLieWhereGenisoimagePutsThem)
{
    TestDiscOptions twoSets;
    twoSets.titleSets = 2;
    TestDiscOptions menus;
    menus.menu = true;
    menus.titles = 2;
    for (const TestDiscOptions& options : {TestDiscOptions{}, twoSets, menus}) {
        const fs::path& disc = TestDisc(options);
        TempFolder temp;
        const fs::path image = temp / "reference.iso";
        ShellOutput("genisoimage -quiet -dvd-video -udf -o " + Quoted(image.string()) + " " +
                    Quoted(disc.string()));
        const Folder folder(disc / "VIDEO_TS");
        EXPECT_EQ(folder.Offsets(), VideoTSOffsets(image, false)) << options.Arguments();
        // Offsets is keyed by name and would hide a file placed twice, so the number of placements
        // is checked as well.
        EXPECT_EQ(folder.Plan().size(), folder.files.size());
    }
}

TEST(DVDVideoLayout, NamesAreFoundWhateverTheirCase)
{
    TempFolder temp;
    const fs::path& disc = TestDisc();
    for (const auto& entry : fs::directory_iterator(disc / "VIDEO_TS")) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        fs::copy_file(entry.path(), temp / name);
    }
    std::map<std::string, int64_t> lower;
    // Offsets returns its map by value, so the loop keeps the map alive after the temporary Folder
    // is gone.
    for (const auto& [name, offset] : Folder(disc / "VIDEO_TS").Offsets()) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        lower[key] = offset;
    }
    EXPECT_EQ(Folder(temp.Path()).Offsets(), lower);
}

TEST(DVDVideoLayout, FilesThatDoNotMatchTheirIFOsAreAnError)
{
    const fs::path& disc = TestDisc();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"a title VOB grown over its BUP",
         [](const fs::path& folder) {
             // The IFOs still give the old addresses, so the 64 added sectors run into the place
             // of the backup.
             fs::resize_file(folder / "VTS_01_1.VOB", fs::file_size(folder / "VTS_01_1.VOB") + 64 * 2048);
         }},
        {"a missing title-set IFO", [](const fs::path& folder) { fs::remove(folder / "VTS_01_0.IFO"); }},
        {"a missing BUP", [](const fs::path& folder) { fs::remove(folder / "VIDEO_TS.BUP"); }},
        {"a manager IFO that is not one",
         [](const fs::path& folder) { WriteText(folder / "VIDEO_TS.IFO", "x"); }},
        {"no manager IFO", [](const fs::path& folder) { fs::remove(folder / "VIDEO_TS.IFO"); }},
        {"a title set IFO of the wrong kind",
         [](const fs::path& folder) {
             fs::copy_file(folder / "VIDEO_TS.IFO", folder / "VTS_01_0.IFO",
                           fs::copy_options::overwrite_existing);
         }},
    };
    for (const Case& test : cases) {
        TempFolder temp;
        // Each case damages a fresh copy, which keeps the disc folder intact for the next one.
        fs::copy(disc / "VIDEO_TS", temp.Path());
        test.damage(temp.Path());
        // Folder is built after the damage, so its list holds the changed sizes and lacks the
        // removed files.
        const CaughtFailure failure = FailureOf([&] { Folder(temp.Path()).Plan(); });
        EXPECT_NE(failure.code, 0) << test.what;
        EXPECT_NE(failure.code, kErrParam) << test.what << ": " << failure.message;
    }
}

}  // namespace
