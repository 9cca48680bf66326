// A source folder from outside as a copy job first meets it (the input is its files,
// tests/support/InputFiles.h): the check for scrambled packs, the tree of the files beside VIDEO_TS and
// the list of the DVD files with their sizes. Whatever the files hold, a folder without a scrambled pack
// passes, a VOB made only of scrambled packs is refused, the tree lists exactly the other files with
// their sizes, and the list's sizes are the files' and a shared target never grows a file.
#include "dvdcopy/FileList.h"
#include "dvdcopy/FolderTree.h"
#include "dvdcopy/ScrambleCheck.h"

#include "dvdengine/DVDStorage.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/remux/RemuxResults.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <map>

using namespace dvdcopy;
// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

namespace {

constexpr const char* kNames[] = {"VIDEO_TS/VIDEO_TS.IFO",  "VIDEO_TS/VTS_01_0.VOB",
                                  "VIDEO_TS/VTS_01_1.VOB",  "VIDEO_TS/VTS_01_2.VOB",
                                  "VIDEO_TS/VTS_02_1.VOB",  "VIDEO_TS/VTS_01_0.IFO",
                                  "AUDIO_TS/AUDIO_TS.IFO",  "EXTRA/README.TXT",
                                  "EXTRA/MORE/PICTURE.JPG", "NOTES.TXT"};
constexpr int64_t kSector = 2048;

bool IsVob(const std::string& name)
{
    return name.starts_with("VIDEO_TS/") && name.ends_with(".VOB");
}

void CheckScrambling(const std::filesystem::path& root, const InputFiles& files)
{
    bool anyScrambled = false;
    bool wholeVobScrambled = false;
    for (const auto& [name, bytes] : files) {
        if (!IsVob(name))
            continue;
        size_t scrambled = 0;
        const size_t packs = bytes.size() / kSector;
        for (size_t n = 0; n < packs; ++n)
            if (remux::CheckNotScrambled(remux::ConstPack(bytes.data() + n * kSector, kSector)) != S_OK)
                ++scrambled;
        anyScrambled = anyScrambled || scrambled > 0;
        wholeVobScrambled = wholeVobScrambled || (packs > 0 && scrambled == packs);
    }
    const int32_t result = CheckSourceNotScrambled(root.string());
    if (!anyScrambled)
        FuzzRequire(result == S_OK);
    if (wholeVobScrambled)
        FuzzRequire(result == E_COPYPROTECTED);
}

void Collect(const _TAG_TREE* level, const std::string& prefix, std::map<std::string, int64_t>& found)
{
    for (; level; level = level->next.get()) {
        const std::string path = prefix + CString(level->name).c_str();
        if (level->isFolder)
            Collect(level->children.get(), path + "/", found);
        else
            found[path] = level->size;
    }
}

void CheckTree(const std::filesystem::path& root, const InputFiles& files)
{
    std::map<std::string, int64_t> expected;
    bool dvdFolders = false;
    for (const auto& [name, bytes] : files) {
        if (name.starts_with("VIDEO_TS/") || name.starts_with("AUDIO_TS/"))
            dvdFolders = true;
        else
            expected[name] = int64_t(bytes.size());
    }
    TComPtr<IStorage> storage(new DVDStorage(_bstr_t((root.string() + "/").c_str()), false));
    std::unique_ptr<_TAG_TREE> tree;
    const HRESULT result = WalkTree(storage.Get(), tree, true);
    FuzzRequire(result == (dvdFolders ? S_OK : S_FALSE));
    std::map<std::string, int64_t> found;
    Collect(tree.get(), "", found);
    FuzzRequire(found == expected);
    FuzzRequire(GetDirSize(tree.get()) >= 0);
    DeleteTree(tree);
}

void CheckList(const std::filesystem::path& root, const InputFiles& files)
{
    if (!std::filesystem::is_directory(root / "VIDEO_TS"))
        return;
    TComPtr<IStorage> storage(new DVDStorage(_bstr_t(((root / "VIDEO_TS").string() + "/").c_str()), false));
    FileList list;
    FuzzRequire(list.Read(storage.Get()) == S_OK);
    int32_t dvdSectors = 0;
    for (const auto& [name, bytes] : files)
        if (name.starts_with("VIDEO_TS/"))
            dvdSectors += int32_t(int64_t(bytes.size()) / kSector);
    FuzzRequire(list.SourceTotal() == dvdSectors);
    for (const int32_t target : {0, -1, dvdSectors / 2, 1}) {
        list.AdjustCompRate(target);
        for (const FileListEntry& entry : list.entries)
            FuzzRequire(entry.targetSize >= 0 && entry.targetSize <= entry.sourceSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto root = folder / "source";
    const InputFiles files = WriteInput(root, {data, size}, kNames);
    CheckScrambling(root, files);
    CheckTree(root, files);
    CheckList(root, files);
    FuzzRequire(InputFilesUnchanged(root, files));
    return 0;
}
