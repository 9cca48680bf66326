/*
 * Keeps the ordered assets of a disc project, loads them from the project's dictionary and writes
 * them back without losing entries that could not be opened. Loading turns each entry into an
 * asset or, for a movie whose file is gone, into a searched-for file or a placeholder asset; other
 * failures go to fMissing, anchored to the asset they followed. Saving weaves those entries in
 * again at their anchors. The list registers as a dependent of each asset it takes, so an asset's
 * change reaches ProviderChanged, which raises the change counters and tells the list's own
 * dependents which row changed. Positions are 1-based, and 0 means not found.
 */
#include "videodisc/VeskoMediaAssetList.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/ISoundItemFileFinder.h"
#include "authoring/menus/UDVDMenuPage.h"
#include "core/LException.h"
#include "core/types/AliasRecord.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMPEG.h"
#include "videodisc/VeskoMediaAssetMissingMovie.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetVideo.h"

#include <algorithm>
#include <optional>

namespace {

using namespace MediaAssetListKeys;

// The growth block of the list's slots.
constexpr int16_t kAssetListBlock = 99;

// An entry without a readable type counts as no movie, so it is never searched for and ends up in
// fMissing.
bool IsMovieEntry(CFDictionaryRef entry)
{
    int32_t type = 0;
    return CCFDictionary(entry).GetSInt32(MediaAssetKeys::kAssetType, type) &&
           (type == kMediaAssetVideo || type == kMediaAssetMPEG);
}

// Where the entry's file was, and its id there; nothing for an entry that names no file.
std::optional<MissingSoundFile> MissingFileOf(CFDictionaryRef entry)
{
    std::vector<uint8_t> bytes;
    AliasRecord record;
    if (!CCFDictionary(entry).GetDataHandle(MediaAssetKeys::kFile, bytes) ||
        AliasRecord::Parse(bytes, record) != 0 || record.absolutePath.empty())
        return std::nullopt;
    // An id that does not fit could name another file.
    const uint32_t id = record.inode <= UINT32_MAX ? uint32_t(record.inode) : 0;
    // The id is dropped, not cut to 32 bits: 5000000000 would shrink to 705032704, which may
    // belong to some other file, so it becomes 0.
    return MissingSoundFile{record.absolutePath, 0, id, record.stamp};
}

}  // namespace

VeskoMediaAssetList::VeskoMediaAssetList() : CVoidPtrArray(kAssetListBlock) {}

// Takes nothing from its argument and starts empty; assignment is what brings over assets and
// fields.
VeskoMediaAssetList::VeskoMediaAssetList(const VeskoMediaAssetList&) : VeskoMediaAssetList() {}

// Shares the other list's assets instead of duplicating them: afterwards both lists hold the same
// pointers. The assets held before are taken out but not deleted, so someone else must still own
// them.
VeskoMediaAssetList& VeskoMediaAssetList::operator=(const VeskoMediaAssetList& other)
{
    if (this == &other)
        return *this;
    while (GetNumItems() > 0)
        RemoveAsset(GetNumItems());
    for (int32_t i = 1; i <= other.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = other.GetNthAsset(i);
        InsertAt(asset, GetNumItems() + 1);
        DependUpon(asset);
    }
    // The anchors in these entries are asset pointers, and they stay meaningful here because the
    // assets themselves are shared. The counters must be copied after the removals above, since
    // RemoveAsset raises them.
    fMissing = other.fMissing;
    fChangeCount = other.fChangeCount;
    fSavedStateChangeCount = other.fSavedStateChangeCount;
    fMaxVideoBitRate = other.fMaxVideoBitRate;
    fName = other.fName;
    return *this;
}

VeskoMediaAssetList::~VeskoMediaAssetList() = default;

std::unique_ptr<CCollaborator> VeskoMediaAssetList::Copy() const
{
    return std::make_unique<VeskoMediaAssetList>();
}

// The list keeps the bare pointer. A camcorder asset raises only fChangeCount, not the saved-state
// counter.
void VeskoMediaAssetList::InsertAsset(VeskoMediaAsset* asset, int32_t position)
{
    InsertAt(asset, position);
    DependUpon(asset);
    ++fChangeCount;
    if (asset && !asset->IsCamcorderAsset())
        ++fSavedStateChangeCount;
}

UDVDMenu::PreviewContent VeskoMediaAssetList::MenuPreviewContent(const TCFString& title) const
{
    UDVDMenu::PreviewContent content;
    content.title = title;
    for (int32_t i = 1; i <= GetNumItems(); ++i) {
        if (const VeskoMediaAsset* asset = GetNthAsset(i)) {
            content.buttonTitles.push_back(asset->GetAssetDescription(1));
            content.songs = content.songs || asset->IsMusicFolderAsset();
        }
    }
    return content;
}

// The cast back from the untyped slot is right only if the slot was filled from a VeskoMediaAsset
// pointer. The class has two bases, so storing a pointer to one of them could give a different
// address.
VeskoMediaAsset* VeskoMediaAssetList::GetNthAsset(int32_t position) const
{
    return static_cast<VeskoMediaAsset*>(NthItem(position));
}

int32_t VeskoMediaAssetList::FindIndexOf(const VeskoMediaAsset* asset) const
{
    return asset ? FindIndex(asset) : 0;
}

void VeskoMediaAssetList::MoveItemToIndex(int32_t from, int32_t to)
{
    CVoidPtrArray::MoveItemToIndex(from, to);
    ++fChangeCount;
}

// Hands the asset back undeleted. With A, B and a missing entry anchored to B, removing B anchors
// the entry to A; removing A as well leaves a null anchor, which Save writes at the front.
VeskoMediaAsset* VeskoMediaAssetList::RemoveAsset(int32_t position)
{
    VeskoMediaAsset* asset = GetNthAsset(position);
    // Entries kept for missing files stay where they were: after the asset before this one.
    const VeskoMediaAsset* before = position > 1 ? GetNthAsset(position - 1) : nullptr;
    for (MissingAsset& missing : fMissing)
        if (missing.after == asset)
            missing.after = before;
    DeleteItem(position);
    CancelDependency(asset);
    ++fChangeCount;
    if (asset && !asset->IsCamcorderAsset())
        ++fSavedStateChangeCount;
    return asset;
}

// The anchors and the dependency are cleared inside RemoveAsset while the asset is still alive, so
// nothing in the list points to it once it is deleted.
void VeskoMediaAssetList::DisposeAsset(int32_t position)
{
    delete RemoveAsset(position);
    ++fChangeCount;
}

// Goes from the back so that the positions still to be visited do not shift. Entries in fMissing
// survive, their anchors sliding forward to null.
void VeskoMediaAssetList::DisposeAllAssets()
{
    for (int32_t i = GetNumItems(); i >= 1; --i)
        DisposeAsset(i);
}

int32_t VeskoMediaAssetList::GetNumberOfMovieItems() const
{
    int32_t count = 0;
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        if (GetNthAsset(i)->IsMovieAsset())
            ++count;
    return count;
}

int32_t VeskoMediaAssetList::GetNumberOfSlideshowItems() const
{
    int32_t count = 0;
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        if (GetNthAsset(i)->IsSlideShowAsset())
            ++count;
    return count;
}

// All assets get the same modifiable settings object, so a change one of them makes is seen by
// those after it.
int64_t VeskoMediaAssetList::GetEstimatedSize(TMediaSettingsSystem& settings) const
{
    int64_t total = 0;
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        total += GetNthAsset(i)->GetEstimatedSize(settings);
    return total;
}

int64_t VeskoMediaAssetList::GetEstimatedSizeDivX() const
{
    return 0;
}

int32_t VeskoMediaAssetList::GetDurationSeconds() const
{
    // Unsigned, because overflow of a signed sum is undefined: 2147483647 plus 1 comes back as
    // -2147483648.
    uint32_t total = 0;  // 32-bit sums, wrapping as stored counts do
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        total += uint32_t(GetNthAsset(i)->GetDurationSeconds());
    return int32_t(total);
}

// Adds to whatever the list already holds. Without a stored name the old one stays, while the bit
// rate falls back to 0. An array element that is not a dictionary throws, leaving the entries
// before it in the list.
void VeskoMediaAssetList::InitializeWithDictionary(CFDictionaryRef dictionary)
{
    const CCFDictionary in(dictionary);
    fMaxVideoBitRate = 0;
    int32_t bitRate = 0;
    if (in.GetSInt32(kMaxVideoBitRate, bitRate))
        fMaxVideoBitRate = bitRate;
    TCFString name;
    if (in.GetString(kName, name))
        fName = name;

    CFArrayRef assets = nullptr;
    if (!in.GetArray(kAssets, assets))
        return;
    for (int32_t i = 0; i < CFArrayGetCount(assets); ++i) {
        CFDictionaryRef entry = AsCFDictionary(CFArrayGetValueAtIndex(assets, i));
        if (!entry)
            LException::Throw(kErrBadFileFormat);
        int32_t failure = kNoErr;
        std::unique_ptr<VeskoMediaAsset> asset = VeskoMediaAsset::CreateFromDictionary(entry, &failure);
        if (!asset && failure == kErrFileNotFound && IsMovieEntry(entry))
            asset = LookForMovie(entry);
        if (asset) {
            InsertAsset(asset.get(), GetNumItems() + 1);
            // Ownership is given up only after the insertion, so the asset is still freed if
            // InsertAt throws.
            asset.release();
        } else {
            // Anchored to the last asset loaded so far, which keeps its place in the order. Any
            // failure other than a missing file marks the entry as damaged.
            fMissing.push_back(
                {CCFDictionary(entry), GetNthAsset(GetNumItems()), failure != kErrFileNotFound});
        }
    }
}

// Returns null only for an entry that names no file. Otherwise the result is the movie at its new
// place or a placeholder, so the row keeps its position.
std::unique_ptr<VeskoMediaAsset> VeskoMediaAssetList::LookForMovie(CFDictionaryRef entry)
{
    const std::optional<MissingSoundFile> missing = MissingFileOf(entry);
    if (!missing)
        return nullptr;
    if (const std::optional<TFSSpec> found =
            CSoundItem::LookForMissingFile(*missing, kMissingMovieFileType)) {
        // The movie keeps every setting it was saved with; only its file is the one found.
        CCFDictionary moved = CCFDictionary::Adopt(CFDictionaryCreateMutableCopy(entry));
        moved.SetAlias(MediaAssetKeys::kFile, *found, nullptr);
        if (std::unique_ptr<VeskoMediaAsset> asset =
                VeskoMediaAsset::CreateFromDictionary(moved.GetDictionaryRef())) {
            fFilesLocated = true;
            return asset;
        }
    }
    // Also reached when a file was found but no asset could be made from it; the placeholder gets
    // the untouched entry, not the redirected copy.
    return std::make_unique<VeskoMediaAssetMissingMovie>(entry, missing->lastPath,
                                                         IsSoundItemFileFinderInstalled());
}

const VeskoMediaAssetMissingMovie* VeskoMediaAssetList::FindMissingMovie() const
{
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        if (const auto* missing = dynamic_cast<const VeskoMediaAssetMissingMovie*>(GetNthAsset(i)))
            return missing;
    return nullptr;
}

// Entries sharing an anchor are written in the order they have in fMissing.
void VeskoMediaAssetList::SaveMissingAfter(const VeskoMediaAsset* asset, CFMutableArrayRef assets) const
{
    for (const MissingAsset& missing : fMissing)
        if (missing.after == asset)
            CFArrayAppendValue(assets, missing.dictionary.GetDictionaryRef());
}

void VeskoMediaAssetList::Save(CFMutableDictionaryRef dictionary) const
{
    CCFDictionary out(dictionary);
    out.SetSInt32(kMaxVideoBitRate, fMaxVideoBitRate);
    out.SetString(kName, fName);
    CFMutableArrayRef assets = CFArrayCreateMutable(0);
    try {
        // Null stands for the front, so entries that came before the first asset are written
        // first.
        SaveMissingAfter(nullptr, assets);
        for (int32_t i = 1; i <= GetNumItems(); ++i) {
            const VeskoMediaAsset* asset = GetNthAsset(i);
            CFMutableDictionaryRef entry = CFDictionaryCreateMutable();
            try {
                asset->Save(entry);
            } catch (...) {
                CFRelease(entry);
                throw;
            }
            // The array holds its own reference to the entry, so the one from creation is released
            // here, just as the catch block releases it when Save throws.
            CFArrayAppendValue(assets, entry);
            CFRelease(entry);
            SaveMissingAfter(asset, assets);
        }
        out.SetArray(kAssets, assets);
    } catch (...) {
        CFRelease(assets);
        throw;
    }
    CFRelease(assets);
}

TCFString VeskoMediaAssetList::NameOf(const MissingAsset& missing)
{
    // The name of the file to look for; a title only when the entry names no file.
    TCFString name;
    std::vector<uint8_t> bytes;
    AliasRecord record;
    if (missing.dictionary.GetDataHandle(MediaAssetKeys::kFile, bytes) &&
        AliasRecord::Parse(bytes, record) == 0)
        name = TFSSpec::FromPOSIXPath(record.absolutePath).GetName();
    CFArrayRef texts = nullptr;
    if (name.IsEmpty() && missing.dictionary.GetArray(MediaAssetKeys::kDescriptions, texts) &&
        CFArrayGetCount(texts) > 0)
        if (CFStringRef title = AsCFString(CFArrayGetValueAtIndex(texts, 0)))
            name = CFStringGetText(title);
    return name;
}

std::vector<TCFString> VeskoMediaAssetList::GetMissingAssetNames() const
{
    std::vector<TCFString> names;
    for (const MissingAsset& missing : fMissing)
        if (!missing.damaged)
            names.push_back(NameOf(missing));
    // A movie with a placeholder is an asset and not in fMissing, so its name can come only from
    // this loop.
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        GetNthAsset(i)->GetMissingItemNames(names);
    return names;
}

std::vector<TCFString> VeskoMediaAssetList::GetDamagedAssetNames() const
{
    std::vector<TCFString> names;
    for (const MissingAsset& missing : fMissing)
        if (missing.damaged)
            names.push_back(NameOf(missing));
    return names;
}

// Both counters rise even if the sender is not found in the list; only the broadcast needs a
// position. It passes the address of a local, so a receiver must read the position during the
// call.
void VeskoMediaAssetList::ProviderChanged(CCollaborator* provider, int32_t message, void* info)
{
    if (message != kMediaAssetChanged) {
        CVoidPtrArray::ProviderChanged(provider, message, info);
        return;
    }
    ++fSavedStateChangeCount;
    ++fChangeCount;
    if (auto* asset = dynamic_cast<VeskoMediaAsset*>(provider)) {
        int32_t position = FindIndexOf(asset);
        if (position != 0)
            BroadcastChange(kArrayItemChanged, &position);
    }
}

void VeskoMediaAssetList::HandleVeskoGUINotification(int32_t flags)
{
    // The flags are a bit set, so other bits may be set along with this one.
    if (!(flags & kVeskoGUIChapterIntervalChanged))
        return;
    for (int32_t i = 1; i <= GetNumItems(); ++i)
        if (auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(GetNthAsset(i)))
            movie->CheckChapterMarkers();
}
