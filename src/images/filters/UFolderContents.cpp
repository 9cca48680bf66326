/*
 * Rewrites lists of dropped items into lists of media files. Items are recognised by name (disc
 * folders, project bundles, numbered segments) or as a volume, and what they stand for is spliced
 * in at their place. The recursive walk and the audio expansion get each folder's contents through
 * GetFolderContentsWithSpecialCase, which in turn uses the project and video expansions for
 * folders with special names. Those two walks check for a cancel at each item, and the cancel
 * leaves them as an exception. The only state kept between calls is the time of each thread's last
 * cancel check.
 */
#include "images/filters/UFolderContents.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "core/types/UHFS.h"
#include "images/filters/CIDVDProject.h"
#include "images/filters/FilterServices.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

using images::filters::HasSuffixIgnoringCase;

namespace {

// The cancel check looks at the event queue at most this often (31 ticks).
constexpr std::chrono::milliseconds kCancelCheckInterval{31 * 1000 / 60};

// In order of preference: on a volume, the first of these that exists as a folder is used alone.
// They must be upper case, because VideoChildOf compares them with upper-cased names.
const char* const kVideoFolders[] = {"VIDEO_TS", "HVDVD_TS", "MPEGAV", "MPEG2"};
const char* const kMusicFolders[] = {"iTunes", "iTunes Music", "iPod_Control"};

std::string NameOf(const TFSSpec& item)
{
    return item.GetName().UTF8();
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsMusicFolderName(const std::string& name)
{
    for (const char* music : kMusicFolders)
        if (name == music)
            return true;
    return false;
}

// The item `name` directly in `folder`; names here are our own constants or a listed file's own name
// with a digit changed, never a path.
TFSSpec ChildOf(const TFSSpec& folder, const std::string& name)
{
    return TFSSpec::FromPOSIXPath((std::filesystem::path(folder.GetPOSIXPath()) / name).string());
}

// Discs copied by other systems may have any case in their video folders' names.
TFSSpec VideoChildOf(const TFSSpec& folder, const std::string& name)
{
    // The exact name is tried first, which saves listing the folder. Without a match this same
    // path is returned although nothing is there, so callers must test Exists().
    const TFSSpec exact = ChildOf(folder, name);
    if (exact.Exists())
        return exact;
    std::vector<TFSSpec> contents;
    UFSSpec::GetFolderContents(folder, contents, false);
    for (const TFSSpec& item : contents)
        if (Upper(NameOf(item)) == name)
            return item;
    return exact;
}

std::vector<TFSSpec> VisibleContents(const TFSSpec& folder)
{
    std::vector<TFSSpec> all;
    UFSSpec::GetFolderContents(folder, all, false);
    std::vector<TFSSpec> visible;
    for (const TFSSpec& item : all)
        if (!item.IsInvisible())
            visible.push_back(item);
    return visible;
}

// Segments of a VOB, AOB or EVO set: base_N.VOB (N 1 to 9) and baseTNN.EVO (NN 01 to 99).
struct SegmentName {
    std::string base;
    std::string extension;  // with its dot, as written
};

SegmentName SplitName(const std::string& name)
{
    // "VTS_01_2.VOB" splits into "VTS_01_2" and ".VOB". A name without a dot gets an empty
    // extension, which KindOf answers with kNone.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

enum class SetKind { kNone, kVOB, kEVO };

SetKind KindOf(const std::string& extension)
{
    const std::string upper = Upper(extension);
    if (upper == ".VOB" || upper == ".AOB")
        return SetKind::kVOB;
    if (upper == ".EVO")
        return SetKind::kEVO;
    return SetKind::kNone;
}

bool EndsWithVOBSegment(const std::string& base)
{
    // Digit 0 is no segment: "VTS_01_0.VOB" gets number 0 and is left alone when segments are
    // collapsed.
    return base.size() >= 2 && base[base.size() - 2] == '_' && base.back() >= '1' && base.back() <= '9';
}

bool EndsWithEVOSegment(const std::string& base)
{
    return base.size() >= 3 && base[base.size() - 3] == 'T' && IsDigit(base[base.size() - 2]) &&
           IsDigit(base.back());
}

// The segment number of a segment name, else 0.
int32_t SegmentNumber(const std::string& name)
{
    // "HV001T12.EVO" gives 1 * 10 + 2 = 12. A name ending in T00 gives 0 and so counts as no
    // segment.
    const SegmentName split = SplitName(name);
    switch (KindOf(split.extension)) {
    case SetKind::kVOB: return EndsWithVOBSegment(split.base) ? split.base.back() - '0' : 0;
    case SetKind::kEVO:
        return EndsWithEVOSegment(split.base)
                   ? (split.base[split.base.size() - 2] - '0') * 10 + (split.base.back() - '0')
                   : 0;
    case SetKind::kNone: break;
    }
    return 0;
}

std::string FirstSegmentName(const std::string& name)
{
    // Call only for names to which SegmentNumber gives a number other than 0: that ensures the
    // base is long enough for the digits to be overwritten. Case is kept, so "vts_01_3.vob"
    // becomes "vts_01_1.vob".
    SegmentName split = SplitName(name);
    switch (KindOf(split.extension)) {
    case SetKind::kVOB: split.base.back() = '1'; break;
    case SetKind::kEVO: split.base.replace(split.base.size() - 2, 2, "01"); break;
    case SetKind::kNone: break;
    }
    return split.base + split.extension;
}

bool InSameSet(const TFSSpec& a, const TFSSpec& b)
{
    // An item is in its own set, so a segment listed twice in a row is collapsed as well.
    if (a == b)
        return true;
    if (a.FolderPath() != b.FolderPath())
        return false;
    const SegmentName first = SplitName(NameOf(a));
    const SegmentName second = SplitName(NameOf(b));
    // The extensions are compared as written, so a VOB and an AOB never share a set although both
    // are of kind kVOB. Equal base lengths make the prefix lengths below equal too.
    if (first.extension != second.extension || first.base.size() != second.base.size())
        return false;
    switch (KindOf(first.extension)) {
    case SetKind::kVOB:
        // Only the part before the segment mark must agree: "VTS_01_1" and "VTS_01_4" both leave
        // "VTS_01", while "VTS_02_1" leaves "VTS_02".
        return EndsWithVOBSegment(first.base) && EndsWithVOBSegment(second.base) &&
               first.base.compare(0, first.base.size() - 2, second.base, 0, second.base.size() - 2) == 0;
    case SetKind::kEVO:
        return EndsWithEVOSegment(first.base) && EndsWithEVOSegment(second.base) &&
               first.base.compare(0, first.base.size() - 3, second.base, 0, second.base.size() - 3) == 0;
    case SetKind::kNone: break;
    }
    return false;
}

int64_t DataLength(const TFSSpec& file)
{
    try {
        return UFSSpec::GetLength(file);
    } catch (const LException&) {
        // A file whose length cannot be read counts as empty, so it fails the minimum size tests
        // instead of ending the whole expansion.
        return 0;
    }
}

// VTS_nn_1xxxx: the first title VOB of a title set.
bool IsFirstTitleVOB(const TFSSpec& file)
{
    const std::string name = Upper(NameOf(file));
    // "VTS_01_1.VOB" has exactly 12 characters: the set number at 4 and 5, "_1" at 6. The length
    // test comes first so that the indexes are valid, and the file size is asked for only when the
    // name fits.
    return name.size() == 12 && name.ends_with(".VOB") && name.starts_with("VTS_") && IsDigit(name[4]) &&
           IsDigit(name[5]) && name.compare(6, 2, "_1") == 0 &&
           DataLength(file) >= UFolderContents::kMinTitleVOBSize;
}

// Menus (HVnnnM..) and later title segments (HVnnnTmm.. with mm other than 01) are left out.
bool IsTitleEVO(const TFSSpec& file)
{
    const std::string original = NameOf(file);
    if (!HasSuffixIgnoringCase(original, ".EVO") || DataLength(file) < UFolderContents::kMinTitleVOBSize)
        return false;
    const std::string name = Upper(original);
    // In "HV001T01.EVO" the title number is at 2 to 4, the letter at 5 and the segment at 6 and 7.
    // An .EVO file named in another way is kept if it is large enough.
    const bool patterned = name.size() == 12 && name.starts_with("HV") && IsDigit(name[2]) &&
                           IsDigit(name[3]) && IsDigit(name[4]) && (name[5] == 'T' || name[5] == 'M') &&
                           IsDigit(name[6]) && IsDigit(name[7]);
    return !patterned || (name[5] == 'T' && name.compare(6, 2, "01") == 0);
}

template <typename Keep>
std::vector<TFSSpec> FilesOf(const TFSSpec& folder, Keep keep)
{
    std::vector<TFSSpec> all;
    UFSSpec::GetFolderContents(folder, all, true);
    std::vector<TFSSpec> kept;
    for (const TFSSpec& item : all)
        if (keep(item))
            kept.push_back(item);
    return kept;
}

std::vector<TFSSpec> AVSequences(const TFSSpec& folder)
{
    std::vector<TFSSpec> found;
    for (const char* format : {"AVSEQ%02d.DAT", "AVSEQ%02d.MPG"}) {
        for (int32_t n = 1; n <= UFolderContents::kMaxAVSequences; ++n) {
            char name[16] = {};
            std::snprintf(name, sizeof name, format, n);
            const TFSSpec file = VideoChildOf(folder, name);
            // Numbering must be without gaps: with 01, 02 and 04 present, only the first two are
            // found. The search for the other extension starts again at 01.
            if (!file.Exists())
                break;
            found.push_back(file);
        }
    }
    return found;
}

bool IsVolumeRoot(const TFSSpec& item)
{
    return item.IsVolume();
}

// What a video-disc folder or volume stands for (which may be nothing); none when the item stays.
std::optional<std::vector<TFSSpec>> ExpandVideoItem(const TFSSpec& item, TCFString* description)
{
    TFSSpec folder = item;
    bool audioCD = false;
    if (IsVolumeRoot(item)) {
        // Filled only while still empty, so the first volume met gives the description and later
        // ones leave it as it is.
        if (description && description->IsEmpty())
            *description = item.GetName();
        bool found = false;
        for (const char* name : kVideoFolders) {
            const TFSSpec candidate = VideoChildOf(item, name);
            if (candidate.Exists() && candidate.IsFolder()) {
                folder = candidate;
                found = true;
                break;
            }
        }
        // Asked only when no video folder was found; `folder` is then still the volume itself.
        if (!found)
            audioCD = UHFS::IsAudioCD(item.GetVolume());
    }
    if (!folder.Exists() || !folder.IsFolder())
        return std::nullopt;
    // From here on a recognised folder gives a list even if nothing in it qualifies. An empty list
    // makes the item vanish from the caller's list, whereas nullopt keeps it.
    const std::string name = Upper(NameOf(folder));
    if (name == "VIDEO_TS")
        return FilesOf(folder, IsFirstTitleVOB);
    if (name == "HVDVD_TS")
        return FilesOf(folder, IsTitleEVO);
    if (name == "MPEGAV" || name == "MPEG2")
        return AVSequences(folder);
    if (audioCD) {
        std::vector<TFSSpec> contents;
        // This cannot come back here through ExpandVideoFolders: the two folder names for which
        // that is called have already been answered above.
        UFolderContents::GetFolderContentsWithSpecialCase(folder, contents);
        std::erase_if(contents, [](const TFSSpec& entry) { return entry.IsInvisible(); });
        return contents;
    }
    return std::nullopt;
}

bool WalkAsFolder(const TFSSpec& item, bool includeBundles)
{
    return item.IsFolder() && (includeBundles || !item.IsBundle());
}

// Replaces list[index] by `expansion`; answers the index of the item after it.
size_t Splice(std::vector<TFSSpec>& list, size_t index, std::vector<TFSSpec> expansion)
{
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), expansion.begin(), expansion.end());
    // Skips what was just inserted, so it is not expanded again. Replacing B in A, B, C by x and y
    // gives A, x, y, C and the answer 3. With an empty expansion the answer is `index`, where the
    // next item now stands.
    return index + expansion.size();
}

}  // namespace

void UFolderContents::CollapseVOBSegments(std::vector<TFSSpec>& list, bool sort)
{
    // Only neighbours are collapsed. Without sorting, segments of one set that stand apart in the
    // list stay as separate entries.
    if (sort)
        UFSSpec::SortTFSSpecs(list);
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string name = NameOf(list[i]);
        const int32_t number = SegmentNumber(name);
        if (number == 0)
            continue;
        if (number != 1) {
            const TFSSpec first =
                ChildOf(TFSSpec::FromPOSIXPath(list[i].FolderPath()), FirstSegmentName(name));
            // With segments 2 and 3 listed and segment 1 on disk, the entry becomes segment 1. If
            // that file is missing, the listed segment stays and stands for the run.
            if (first.Exists())
                list[i] = first;
        }
        size_t end = i + 1;
        while (end < list.size() && InSameSet(list[i], list[end]))
            ++end;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i + 1),
                   list.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

void UFolderContents::ExpandIDVDProjects(std::vector<TFSSpec>& list)
{
    for (size_t i = 0; i < list.size();) {
        // The name is tested first, so the bundle is examined only when its extension fits.
        if (!HasSuffixIgnoringCase(NameOf(list[i]), ".dvdproj") ||
            !CIDVDProject::IsValidIDVDProject(list[i])) {
            ++i;
            continue;
        }
        const CIDVDProject project(list[i]);
        std::vector<TFSSpec> assets;
        const int32_t count = project.NumAssets();
        for (int32_t n = 1; n <= count; ++n) {
            TFSSpec asset;
            // The first asset without an existing file ends the search; assets after it are not
            // added. A project that yields no files is removed from the list by the splice below.
            if (!project.GetNthAssetLocation(n, asset))
                break;
            if (!asset.IsFolder())
                assets.push_back(asset);
        }
        i = Splice(list, i, std::move(assets));
    }
}

void UFolderContents::GetFolderContentsWithSpecialCase(const TFSSpec& folder, std::vector<TFSSpec>& out)
{
    // On this and the other paths that find nothing, `out` is left untouched rather than cleared,
    // so callers pass an empty vector. On success it is replaced, not appended to.
    if (!folder.Exists() || !folder.IsFolder())
        return;
    const std::string name = NameOf(folder);
    if (HasSuffixIgnoringCase(name, ".iMovieProject")) {
        const TFSSpec shared = ChildOf(folder, "Shared Movies");
        // An invalid TFSSpec stands for a missing "Shared Movies" folder. Such a project yields
        // the visible items of its "iDVD" folder or nothing; its other contents are not listed.
        const TFSSpec idvd = shared.IsFolder() ? ChildOf(shared, "iDVD") : TFSSpec();
        if (idvd.IsValid() && idvd.Exists() && idvd.IsFolder())
            out = VisibleContents(idvd);
        return;
    }
    const bool project = HasSuffixIgnoringCase(name, ".dvdproj");
    if (project || Upper(name) == "VIDEO_TS" || Upper(name) == "HVDVD_TS") {
        std::vector<TFSSpec> expanded{folder};
        if (project)
            ExpandIDVDProjects(expanded);
        else
            ExpandVideoFolders(expanded, nullptr);
        // An item that could not be expanded stays in the list as itself. Returning the folder as
        // its own content would make the recursive walk enter it again at each level.
        if (!expanded.empty() && expanded.front() != folder)
            out = expanded;
        return;
    }
    // A bundle that has none of the names handled above yields nothing, even if the caller walks
    // into bundles.
    if (!folder.IsBundle())
        out = VisibleContents(folder);
}

void UFolderContents::ExpandVideoFolders(std::vector<TFSSpec>& list, TCFString* description)
{
    // Cleared first, because ExpandVideoItem fills the description only while it is empty.
    if (description)
        *description = TCFString();
    for (size_t i = 0; i < list.size();) {
        std::optional<std::vector<TFSSpec>> expansion;
        if (list[i].Exists())
            expansion = ExpandVideoItem(list[i], description);
        i = expansion ? Splice(list, i, std::move(*expansion)) : i + 1;
    }
}

void UFolderContents::ExpandFilesInFolderWithSpecialCase(const TFSSpec& folder, int32_t depth,
                                                         int32_t maxDepth, int32_t maxCount,
                                                         std::vector<TFSSpec>& out, bool includeBundles,
                                                         bool includeInvisible, CFolderContentsFilter* filter)
{
    if (IsMusicFolderName(NameOf(folder)))
        maxDepth = kUnlimitedDepth;
    // `out` is shared by the whole recursion, so maxCount limits the total including what the
    // caller already had in it, not the files of each folder.
    const auto full = [&] { return static_cast<int32_t>(out.size()) >= maxCount; };
    // The start folder has depth 0, so with maxDepth 4 the folders at depths 0 to 3 are listed and
    // those at depth 4 are not.
    if (depth >= maxDepth || full())
        return;
    std::vector<TFSSpec> contents;
    GetFolderContentsWithSpecialCase(folder, contents);
    for (const TFSSpec& item : contents) {
        if (full())
            break;
        CheckForCancel();
        // Once a music library is met, the rest of this listing is walked without a depth bound too.
        if (IsMusicFolderName(NameOf(item)))
            maxDepth = kUnlimitedDepth;
        // Invisible items are skipped only under a depth bound: inside a music library, and after
        // one in the same listing, they are taken too.
        if (!includeInvisible && maxDepth != kUnlimitedDepth && item.IsInvisible())
            continue;
        // A bundle that is not to be opened counts as a file.
        if (WalkAsFolder(item, includeBundles))
            ExpandFilesInFolderWithSpecialCase(item, depth + 1, maxDepth, maxCount, out, includeBundles,
                                               includeInvisible, filter);
        else if (!filter || filter->Accept(item))
            out.push_back(item);
    }
}

bool UFolderContents::ExpandAudioFSSpecList(std::vector<TFSSpec>& list, bool expandFolders,
                                            bool includeBundles, bool includeInvisible,
                                            CFolderContentsFilter* filter)
{
    // Built apart from `list`, so an exception from the cancel check or a listing leaves the
    // caller's list unchanged.
    std::vector<TFSSpec> expanded;
    bool audioCD = false;
    const auto full = [&] { return static_cast<int32_t>(expanded.size()) >= kMaxAudioItems; };
    for (const TFSSpec& item : list) {
        if (full())
            break;
        CheckForCancel();
        if (!includeInvisible && item.IsInvisible())
            continue;
        if (!WalkAsFolder(item, includeBundles)) {
            if (!filter || filter->Accept(item))
                expanded.push_back(item);
            continue;
        }
        // Tested before expandFolders, so an audio CD is replaced by its tracks even when folders
        // are not to be expanded.
        if (IsVolumeRoot(item) && UHFS::IsAudioCD(item.GetVolume())) {
            std::vector<TFSSpec> tracks;
            GetFolderContentsWithSpecialCase(item, tracks);
            std::erase_if(tracks, [](const TFSSpec& track) {
                const std::string name = NameOf(track);
                return !HasSuffixIgnoringCase(name, ".cdda") && !HasSuffixIgnoringCase(name, ".aiff");
            });
            UFSSpec::SortTFSSpecs(tracks);
            for (const TFSSpec& track : tracks) {
                if (full())
                    break;
                if (!filter || filter->Accept(track))
                    expanded.push_back(track);
            }
            audioCD = true;
        } else if (expandFolders) {
            // Passing `expanded` itself makes kMaxAudioItems count the files of all items
            // together.
            ExpandFilesInFolderWithSpecialCase(item, 0, kFolderDepth, kMaxAudioItems, expanded,
                                               includeBundles, includeInvisible, filter);
        } else {
            // An unexpanded folder is added without asking the filter, which judges files only.
            expanded.push_back(item);
        }
    }
    // Must be read before the move below replaces the list and with it the original item count.
    const bool single = list.size() == 1;
    list = std::move(expanded);
    return audioCD && single;
}

void UFolderContents::CheckForCancel()
{
    using Clock = std::chrono::steady_clock;
    // One per thread, so a walk on one thread does not use up the check of another.
    thread_local Clock::time_point last{};
    const Clock::time_point now = Clock::now();
    // The interval is 31 * 1000 / 60 = 516 ms in whole numbers. Calls within it cost only a clock
    // reading, so the walks can call this for each item.
    if (now - last < kCancelCheckInterval)
        return;
    last = now;
    if (AbortInQueue())
        LException::Throw(kErrUserCanceled);
}
