/*
 * Builds real folders with shell commands and checks what the folder code makes of them: the walk
 * of whatever lies beside the DVD folders, the directory size worked out from it, the preparing
 * and clearing of a target folder, and the copy of the other files. WalkTree fills a tree from an
 * opened storage, and GetDirSize and AddFilesToLayout then work on that tree, so the walk has to
 * come first. The tree belongs to its root pointer; Listing only reads it.
 */
#include "dvdcopy/FolderTree.h"
#include "dvdcopy/CDvdTranscode.h"

#include "dvdengine/DVDStorage.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

TComPtr<IStorage> StorageOf(const std::filesystem::path& folder)
{
    return TComPtr<IStorage>(new DVDStorage(WideFromNarrow((folder.string() + "/").c_str()).c_str(), false));
}

// Writes a folder's children in brackets before going on to its next sibling, so `extra` with one
// file and an empty folder can read "extra(a=7 inner() ) ". The space after each entry lets a
// search for "a=7 " miss a size such as 70.
std::string Listing(const _TAG_TREE* level)
{
    std::string text;
    for (const _TAG_TREE* node = level; node != nullptr; node = node->next.get()) {
        std::string name = CString(node->name);
        if (node->isFolder)
            text += name + "(" + Listing(node->children.get()) + ") ";
        else
            text += name + "=" + std::to_string(node->size) + " ";
    }
    return text;
}

}  // namespace

TEST(FolderTree, WalksTheRootBesideTheDvdFolders)
{
    TempFolder folder;
    // One DVD folder is in small letters and one in capitals: the walk has to leave out both.
    ASSERT_EQ(Shell("cd " + Quoted(folder.Path().string()) +
                    " && mkdir video_ts AUDIO_TS extra extra/inner && truncate -s 5000 b.txt &&"
                    " truncate -s 7 extra/a && truncate -s 0 video_ts/VIDEO_TS.IFO")
                  .status,
              0);
    std::unique_ptr<_TAG_TREE> tree;
    EXPECT_EQ(WalkTree(StorageOf(folder.Path()).Get(), tree, true), S_OK);
    std::string listing = Listing(tree.get());
    // Substrings are compared, not the whole listing, because the order of entries in a folder is
    // not fixed.
    EXPECT_THAT(listing, testing::HasSubstr("b.txt=5000 "));
    EXPECT_THAT(listing, testing::HasSubstr("extra("));
    EXPECT_THAT(listing, testing::HasSubstr("a=7 "));
    EXPECT_THAT(listing, testing::HasSubstr("inner() "));
    EXPECT_THAT(listing, testing::Not(testing::HasSubstr("video_ts")));
    EXPECT_THAT(listing, testing::Not(testing::HasSubstr("AUDIO_TS")));

    std::unique_ptr<_TAG_TREE> plain;
    // This folder has no DVD folder in it, and the answer is S_FALSE. That is still a success
    // code, and the tree is filled all the same.
    EXPECT_EQ(WalkTree(StorageOf(folder / "extra").Get(), plain, true), S_FALSE);
    EXPECT_EQ(GetDirSize(nullptr), 3);
    // The sum is 258, and 258 / 32 gives 8, rounded down. The empty folder's share is the 3 that a
    // null level gives.
    EXPECT_EQ(GetDirSize(plain.get()), 8);  // a file and an empty folder: (96 + 33 + 33 + 32 × 3) / 32
    DeleteTree(plain);
    EXPECT_EQ(plain, nullptr);
}

TEST(FolderTree, TrimPathAndClearingKeepOtherFiles)
{
    TempFolder folder;
    const std::string root = folder.Path().string();
    // The order counts: the first case creates a/VIDEO_TS, and the second gives that path back
    // without adding the name again. The third ends in a backslash, which is taken as a separator
    // too.
    const std::pair<std::string, std::string> cases[] = {
        {root + "/a/", root + "/a/VIDEO_TS"},
        {root + "/a/VIDEO_TS", root + "/a/VIDEO_TS"},
        {root + "/b\\", root + "/b/VIDEO_TS"},
    };
    std::filesystem::create_directory(folder / "a");
    std::filesystem::create_directory(folder / "b");
    for (const auto& [given, expected] : cases) {
        _bstr_t path(given.c_str());
        EXPECT_EQ(TrimPath(path, "VIDEO_TS"), S_OK);
        EXPECT_EQ(CString(path), expected);
        EXPECT_TRUE(std::filesystem::is_directory(expected));
    }
    // Two levels are missing here, while in the cases above only VIDEO_TS itself had to be made.
    _bstr_t missing((root + "/none/deeper").c_str());
    EXPECT_EQ(TrimPath(missing, "VIDEO_TS"), E_FAIL);

    ASSERT_EQ(Shell("cd " + Quoted(root + "/a/VIDEO_TS") +
                    " && touch VIDEO_TS.IFO vts_01_1.vob VTS_01_0.BUP video.mp4 Vorlage.txt")
                  .status,
              0);
    // The parent folder is passed, yet the files inside its VIDEO_TS are cleared. A leading V is
    // not enough to lose a file.
    EXPECT_EQ(ClearTranscodeFolder(WideFromNarrow((root + "/a").c_str()).c_str()), S_OK);
    EXPECT_EQ(ShellOutput("ls " + Quoted(root + "/a/VIDEO_TS")), "Vorlage.txt\nvideo.mp4\n");
}

TEST(FolderTree, RootFilesAreCopiedBesideTheDvdFolder)
{
    TempFolder folder;
    const std::string source = (folder / "source").string();
    const std::string destination = (folder / "destination").string();
    ASSERT_EQ(Shell("mkdir -p " + Quoted(source + "/VIDEO_TS") + " " + Quoted(source + "/extra/inner") + " " +
                    Quoted(destination) + " && cd " + Quoted(source) +
                    " && head -c 5000 /dev/urandom > b.txt && head -c 4096 /dev/urandom > extra/inner/a &&"
                    " touch VIDEO_TS/VIDEO_TS.IFO")
                  .status,
              0);
    TComPtr<IStorage> storage = StorageOf(source);
    std::unique_ptr<_TAG_TREE> tree;
    ASSERT_EQ(WalkTree(storage.Get(), tree, true), S_OK);
    CDvdTranscode transcode;
    transcode.copyAll = true;
    // The result is the next free sector: from 100, the 5,000 bytes take 3 sectors of 2,048 and
    // the 4,096 bytes exactly 2, which makes 105.
    EXPECT_EQ(transcode.AddFilesToLayout(_bstr_t(destination.c_str()), storage.Get(), tree.get(), 100),
              100u + 3 + 2);
    // The copies hold the source's bytes; the DVD folder is not among them.
    EXPECT_EQ(Shell("cmp " + Quoted(source + "/b.txt") + " " + Quoted(destination + "/b.txt")).status, 0);
    EXPECT_EQ(Shell("cmp " + Quoted(source + "/extra/inner/a") + " " + Quoted(destination + "/extra/inner/a"))
                  .status,
              0);
    EXPECT_FALSE(std::filesystem::exists(destination + "/VIDEO_TS"));
}
