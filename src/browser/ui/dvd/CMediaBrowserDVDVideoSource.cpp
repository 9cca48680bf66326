/*
 * Shows the DVD-Video discs of the drive server as browser lists: discs at the top, titles below
 * them, chapters below those. Ids link the parts: GetObjectsFromItemID searches the server's
 * present discs for an id on every call, so no object pointer is kept from one call to the next.
 * SpendTime watches the server's change count and tells the browser when to ask anew. ExportToFile
 * has WriteExport run a flattener, whose callbacks read sectors and write an MPEG file, and then
 * saves a description. GetItemImage copies some video sectors to a temporary file and has a
 * picture decoded from it.
 */
#include "browser/ui/dvd/CMediaBrowserDVDVideoSource.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "core/ui/UCarbon.h"
#include "dvdcopy/UVeskoConvertedItems.h"
#include "media/convert/UMediaConverter.h"
#include "media/convert/probe/CFileBitIO.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/scsi/TDriver.h"

#include <algorithm>
#include <climits>

namespace {

// Entries of the names' list.
constexpr int16_t kNameDiscs = 4;
constexpr int16_t kNameNoDiscs = 5;
constexpr int16_t kNameTitle = 6;
constexpr int16_t kNameChapter = 7;
constexpr int16_t kNameAngle = 8;
// Entries of the tooltips' list.
constexpr int16_t kTipVideo = 1;
constexpr int16_t kTipAudio = 2;
constexpr int16_t kTipMono = 3;
constexpr int16_t kTipStereo = 4;
constexpr int16_t kTipChannels = 5;
constexpr int16_t kTipHertz = 6;
constexpr int16_t kTipBits = 7;
constexpr int16_t kTipDisc = 10;
constexpr int16_t kTipTitles = 23;
constexpr int16_t kTipAudioStreams = 27;  // ^0 the number of streams
constexpr int16_t kTipNotRead = 29;       // ^0 the place, ^1 why

// Durations and thumbnail times are counted in these ticks, the 90 kHz clock of MPEG: 5,400,000 of
// them are one minute.
constexpr int64_t kDVDTicksPerSecond = 90000;
constexpr int64_t kDefaultThumbnailTime = 60 * kDVDTicksPerSecond;
// A thumbnail is taken at least this far before the end, so that there are pictures left to decode
// after the chosen time.
constexpr int64_t kThumbnailEndMargin = kDVDTicksPerSecond;
// The server looks at the discs each second; the source only reads its change count, so it looks
// often enough that a disc shows hardly later than the server found it (not up to a second more).
constexpr double kPollSeconds = 0.25;

TIconRef DriveIcon()
{
    return CMediaBrowserSource::GetSourceIcon(kMediaSourceDVDVideo);
}

// The icon of the user's own movies folder is preferred; without that folder, or when it yields no
// icon, the bundled folder picture is used.
TIconRef MoviesIcon()
{
    const TFSSpec movies = UFSSpec::GetMoviesFolder(false);
    if (movies.IsValid() && movies.Exists()) {
        TIconRef icon(movies);
        if (!icon.IsNull())
            return icon;
    }
    return TIconRef(TCFString("MediaBrowserFolder.svg"), TCFString("icons"));
}

TCFString Text(int16_t list, int16_t index)
{
    return TCFString(list, index);
}

TCFString Number(int64_t value)
{
    return TCFString::Int(value);
}

// The comparison is of UTF-8 bytes, so a difference in case counts: "Title 1" and "title 1" are
// not the same.
bool StringsArePrettyMuchTheSame(const TCFString& a, const TCFString& b)
{
    char first[257];
    char second[257];
    a.UTF8(sizeof first, first);
    b.UTF8(sizeof second, second);
    return std::string(first) == std::string(second);
}

// MPEG audio has no case of its own: it takes the default, and so does a coding that is not known
// here.
uint32_t AudioFormatCode(int32_t coding)
{
    switch (coding) {
    case kDVDAudioCodingAC3: return platform::FourCharCode("ac-3");
    case kDVDAudioCodingLPCM: return platform::FourCharCode("lpcm");
    default: return platform::FourCharCode("m1a ");
    }
}

// Stream id 0xBD. On a DVD, AC-3 and LPCM audio share it and are told apart by a substream number,
// while MPEG audio has stream ids of its own.
constexpr uint8_t kPrivateStream1 = 189;

}  // namespace

CMediaBrowserDVDVideoSource::CMediaBrowserDVDVideoSource()
{
    CDVDVideoServer::SetEjectKeyReader(&UEjectKey::WasEjectKeyPressed);
    StartRepeating(kPollSeconds);
}

void CMediaBrowserDVDVideoSource::SpendTime(const EventRecord&)
{
    const int32_t seed = Server().GetChangedSeed();
    if (seed == fLastSeed)
        return;
    // Stored before the callbacks run, so that a callback which leads back here does not announce
    // the same change again. The test is for a different count, not a larger one, so a count that
    // wraps round is noticed too.
    fLastSeed = seed;
    CallCallbacks(0);
}

TIconRef CMediaBrowserDVDVideoSource::GetSourceIcon()
{
    return DriveIcon();
}

TCFString CMediaBrowserDVDVideoSource::GetSourceName()
{
    return TCFString("DVD");
}

// Finds what an id stands for among the discs now in the drives. A disc's id sets `disc` alone, a
// title's id sets `title` as well, and a chapter's id sets all three, so callers test `clip`
// before `title`. Each output may be null. On failure the object pointers are null and `name` is
// untouched. The pointers belong to the server's discs and should not be held across anything that
// may change the drives.
bool CMediaBrowserDVDVideoSource::GetObjectsFromItemID(Int64 id, CSimpleFileSystemDVDServer** fs,
                                                       CDVDVideoDisc** disc, const CDVDVideoTitle** title,
                                                       const CDVDVideoClip** clip, TCFString* name) const
{
    if (fs)
        *fs = nullptr;
    if (disc)
        *disc = nullptr;
    if (title)
        *title = nullptr;
    if (clip)
        *clip = nullptr;
    // Ids reach the browser in list form or in plain form; RealID brings both to the value the
    // disc objects carry. Zero is the root list, which has no object behind it, so it answers
    // false here.
    const int64_t real = RealID(id);
    if (real == 0)
        return false;
    for (CDVDServerDrive* drive : Server().GetDrives()) {
        CDVDVideoDisc* found = drive->GetDisc();
        if (found == nullptr)
            continue;
        const CDVDVideoTitle* foundTitle = nullptr;
        const CDVDVideoClip* foundClip = nullptr;
        bool match = int64_t(found->GetUniqueID()) == real;
        if (!match && found->GetTitles() != nullptr)
            for (const CDVDVideoTitle& t : *found->GetTitles()) {
                if (int64_t(t.GetUniqueID()) == real) {
                    foundTitle = &t;
                    match = true;
                    break;
                }
                // Chapters are searched within the title at hand, so a match also tells which
                // title the chapter belongs to.
                const auto c =
                    std::find_if(t.GetClips().begin(), t.GetClips().end(),
                                 [real](const CDVDVideoClip& x) { return int64_t(x.GetUniqueID()) == real; });
                if (c != t.GetClips().end()) {
                    foundTitle = &t;
                    foundClip = &*c;
                    match = true;
                    break;
                }
            }
        if (!match)
            continue;
        if (fs)
            *fs = drive->GetFileSystem();
        if (disc)
            *disc = found;
        if (title)
            *title = foundTitle;
        if (clip)
            *clip = foundClip;
        if (name)
            *name = drive->GetDisplayName();
        return true;
    }
    return false;
}

// ---- names

TCFString CMediaBrowserDVDVideoSource::DiscName(const CDVDVideoDisc& disc, const TCFString& prefix)
{
    TCFString secondary = CDVDVideoServer::GetTCFStringFromDVDVideoName(disc.GetSecondaryName());
    const TCFString name = CDVDVideoServer::GetTCFStringFromDVDVideoName(disc.GetName());
    // A secondary name equal to the first is dropped, or the row would show the same text twice.
    if (secondary == name)
        secondary = TCFString();
    const TCFString whole = secondary.IsEmpty() ? name : secondary + TCFString(" (") + name + TCFString(") ");
    // The prefix is a drive's name: "Drive" with a disc named "FILM" and no secondary name gives
    // "Drive: FILM". With no disc name the prefix stands alone, without a colon.
    if (prefix.IsEmpty())
        return whole;
    return whole.IsEmpty() ? prefix : prefix + TCFString(": ") + whole;
}

// Chooses between a title's two name records. They are joined when both have text and the same
// type: "Film" and "Part 1" give "Film - Part 1". With differing types, or no first name, the
// secondary name stands alone. With no text in either, the name is the word for a title and the
// title's number.
TCFString CMediaBrowserDVDVideoSource::TitleName(const CDVDVideoTitle& title)
{
    const DVDVideoName nameRecord = title.GetName();
    const DVDVideoName secondaryRecord = title.GetSecondaryName();
    TCFString name = CDVDVideoServer::GetTCFStringFromDVDVideoName(nameRecord);
    TCFString secondary = CDVDVideoServer::GetTCFStringFromDVDVideoName(secondaryRecord);
    if (!secondary.IsEmpty() && (name.IsEmpty() || nameRecord.type != secondaryRecord.type)) {
        name = secondary;
        secondary = TCFString();
    }
    if (!secondary.IsEmpty())
        name = name + TCFString(" - ") + secondary;
    if (name.IsEmpty())
        name = Text(kDVDVideoNamesList, kNameTitle) + TCFString(" ") +
               Number(CDVDVideoLib::GetTitleIDFromUniqueID(title.GetUniqueID()));
    return name;
}

TCFString CMediaBrowserDVDVideoSource::ChapterName(const CDVDVideoTitle& title, const CDVDVideoClip& clip)
{
    // A chapter number of 0 means the clip carries none, and the number held in its unique id is
    // shown in its place.
    const int32_t chapter = clip.GetChapterNum() != 0
                                ? clip.GetChapterNum()
                                : CDVDVideoLib::GetClipIDFromUniqueID(clip.GetUniqueID());
    TCFString name = Text(kDVDVideoNamesList, kNameChapter) + TCFString(" ") + Number(chapter);
    // The angle is named just where there is a choice: a title with a single angle would otherwise
    // repeat the same angle on each of its chapters.
    if (title.GetAnglesCount() > 1 && clip.GetAngleNum() > 0)
        name = name + TCFString(", ") + Text(kDVDVideoNamesList, kNameAngle) + TCFString(" ") +
               Number(clip.GetAngleNum());
    return name;
}

TCFString CMediaBrowserDVDVideoSource::GetItemTitle(Int64 item)
{
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    TCFString driveName;
    if (!GetObjectsFromItemID(item, nullptr, &disc, &title, &clip, &driveName))
        return {};
    // A chapter's id sets `title` too, so the chapter has to be tested first.
    if (clip)
        return ChapterName(*title, *clip);
    if (title)
        return TitleName(*title);
    // A folder's disc has no volume label: its row is named after the folder that holds it.
    const TCFString name = DiscName(*disc, TCFString());
    return name.IsEmpty() ? driveName : name;
}

// A disc's row shows its number of titles in this column, a title or chapter its running time.
// 486,000,000 ticks are 5400 seconds, shown as "01:30:00"; parts of a second are dropped.
TCFString CMediaBrowserDVDVideoSource::GetItemDuration(Int64 item)
{
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(item, nullptr, &disc, &title, &clip, nullptr))
        return {};
    if (title == nullptr)
        return TCFString::CFPrintf("%lu", static_cast<unsigned long>(disc->GetTitles()->size()));
    const int64_t seconds = int64_t(clip ? clip->GetDuration() : title->GetDuration()) / kDVDTicksPerSecond;
    return TCFString::CFPrintf("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                               int(seconds % 60));
}

// The number behind GetItemDuration's text: titles for a disc, whole seconds for the rest. Discs
// and the items below them thus answer in different units, so their values should not be compared
// with each other.
long CMediaBrowserDVDVideoSource::GetItemDurationInt(Int64 item)
{
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(item, nullptr, &disc, &title, &clip, nullptr))
        return 0;
    if (title == nullptr)
        return long(disc->GetTitles()->size());
    const int64_t seconds = int64_t(clip ? clip->GetDuration() : title->GetDuration()) / kDVDTicksPerSecond;
    // long has 32 bits on some platforms, so the value is limited before the cast.
    return long(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

// Unlike GetItemTitle, a disc's name is preceded here by that of its drive. A chapter is no list
// and gets an empty title.
TCFString CMediaBrowserDVDVideoSource::GetListTitle(Int64 list)
{
    const int64_t real = RealID(list);
    if (real == 0)
        return Text(kDVDVideoNamesList, GetNumItems(list) > 0 ? kNameDiscs : kNameNoDiscs);
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    TCFString driveName;
    if (!GetObjectsFromItemID(list, nullptr, &disc, &title, &clip, &driveName) || clip)
        return {};
    return title ? TitleName(*title) : DiscName(*disc, driveName);
}

TCFString CMediaBrowserDVDVideoSource::GetTooltipForItem(Int64 item)
{
    if (RealID(item) == 0) {
        // The discs that are not listed because they could not be read, and why.
        TCFString tip;
        for (const auto& [place, why] : CDVDVideoServer::UnreadDiscs()) {
            if (!tip.IsEmpty())
                tip += TCFString("\n");
            tip += Text(kDVDVideoTooltipsList, kTipNotRead).PlugParams(TCFString(place), TCFString(why));
        }
        return tip;
    }
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(item, nullptr, &disc, &title, &clip, nullptr))
        return {};
    auto text = [](int16_t index) { return Text(kDVDVideoTooltipsList, index); };
    if (title == nullptr)
        return text(kTipDisc) + TCFString(" ") + DiscName(*disc, TCFString()) + TCFString("\n") +
               text(kTipTitles) + TCFString(" ") + Number(int64_t(disc->GetTitles()->size()));
    const DVDVideoFormatInfo& format = title->GetFormatInfo();
    TCFString tip = text(kTipVideo);
    if (format.videoCoding == kDVDVideoCodingMPEG1)
        tip += TCFString(" MPEG-1");
    else if (format.videoCoding == kDVDVideoCodingMPEG2)
        tip += TCFString(" MPEG-2");
    if (format.videoStandard == kDVDVideoStandardNTSC)
        tip += TCFString(" NTSC");
    else if (format.videoStandard == kDVDVideoStandardPAL)
        tip += TCFString(" PAL");
    // A chapter can differ in shape from its title, so its own ratio is shown. A value that is
    // neither of the two known ones adds no text.
    const int32_t aspect = clip ? clip->GetAspectRatio() : title->GetAspectRatio();
    if (aspect == kDVDAspect4x3)
        tip += TCFString(" 4:3");
    else if (aspect == kDVDAspect16x9)
        tip += TCFString(" 16:9");
    if (format.width != 0 && format.height != 0)
        tip += TCFString(" ") + Number(format.width) + TCFString("x") + Number(format.height);
    // A single stream is described in full; with several, just their number is given, so the
    // tooltip stays short.
    if (format.audioCount == 1) {
        const DVDVideoAudioFormat& audio = format.audio[0];
        tip += TCFString("\n") + text(kTipAudio);
        if (audio.coding == kDVDAudioCodingMPEG)
            tip += TCFString(" MPEG");
        else if (audio.coding == kDVDAudioCodingAC3)
            tip += TCFString(" Dolby");
        else if (audio.coding == kDVDAudioCodingLPCM)
            tip += TCFString(" PCM");
        // Six channels of AC-3 read as "5.1", the last being taken as the low-frequency one; six
        // of LPCM read as "6" and the word for channels. Zero channels means not known and adds
        // nothing.
        if (audio.channels == 1)
            tip += TCFString(" ") + text(kTipMono);
        else if (audio.channels == 2)
            tip += TCFString(" ") + text(kTipStereo);
        else if (audio.channels != 0 && audio.coding == kDVDAudioCodingAC3)
            tip += TCFString(" ") + Number(audio.channels - 1) + TCFString(".1");
        else if (audio.channels != 0)
            tip += TCFString(" ") + Number(audio.channels) + TCFString(" ") + text(kTipChannels);
        if (audio.sampleRate != 0)
            tip += TCFString(", ") + Number(audio.sampleRate) + TCFString(" ") + text(kTipHertz);
        if (audio.sampleSize != 0)
            tip += TCFString(", ") + Number(audio.sampleSize) + TCFString(" ") + text(kTipBits);
    } else if (format.audioCount > 1) {
        tip += TCFString("\n") + text(kTipAudioStreams).PlugParams(Number(format.audioCount));
    }
    return tip;
}

// ---- lists and items

long CMediaBrowserDVDVideoSource::GetNumLists(bool includeListsOfLists)
{
    // The count has to match the walk in GetListID: the root if asked for, then a disc followed by
    // its titles. One disc with three titles makes 4 lists, 5 with the root.
    long count = includeListsOfLists ? 1 : 0;
    for (CDVDServerDrive* drive : Server().GetDrives())
        if (CDVDVideoDisc* disc = drive->GetDisc())
            count += 1 + long(disc->GetTitles() ? disc->GetTitles()->size() : 0);
    return count;
}

// Walks the lists in display order, taking from `index` what it passes. With the root included and
// a first disc of three titles, index 2 becomes 1 after the root and 0 after the disc, which is
// the first title. An index past the end, or a negative one, answers kMediaBrowserNoItem.
Int64 CMediaBrowserDVDVideoSource::GetListID(long index, bool includeListsOfLists)
{
    if (index < 0)
        return kMediaBrowserNoItem;
    if (includeListsOfLists) {
        if (index == 0)
            return kRootListID;
        --index;
    }
    for (CDVDServerDrive* drive : Server().GetDrives()) {
        CDVDVideoDisc* disc = drive->GetDisc();
        if (disc == nullptr)
            continue;
        if (index == 0)
            return ListID(disc->GetUniqueID());
        --index;
        // A disc whose titles are not there counts as having none, so its own row remains and the
        // walk goes on to the next drive.
        const long titles = long(disc->GetTitles() ? disc->GetTitles()->size() : 0);
        if (index < titles)
            return ListID((*disc->GetTitles())[size_t(index)].GetUniqueID());
        index -= titles;
    }
    return kMediaBrowserNoItem;
}

// Titles are indented one step under their disc; the root, the discs and unknown ids are at 0.
long CMediaBrowserDVDVideoSource::GetListIndent(Int64 list, bool)
{
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    return GetObjectsFromItemID(list, nullptr, nullptr, &title, &clip, nullptr) && title && !clip ? 1 : 0;
}

// The root holds one item for each drive with a disc in it, a disc its titles, a title its
// chapters. The numbers must agree with GetItemID, which callers walk from 0 up to this count.
long CMediaBrowserDVDVideoSource::GetNumItems(Int64 list)
{
    if (RealID(list) == 0) {
        const auto& drives = Server().GetDrives();
        return long(
            std::count_if(drives.begin(), drives.end(), [](CDVDServerDrive* d) { return d->GetDisc(); }));
    }
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(list, nullptr, &disc, &title, &clip, nullptr) || clip)
        return 0;
    if (title)
        return long(title->GetClips().size());
    return long(disc->GetTitles() ? disc->GetTitles()->size() : 0);
}

Int64 CMediaBrowserDVDVideoSource::GetItemID(Int64 list, STableIndex index)
{
    const long n = long(index);
    if (n < 0)
        return kMediaBrowserNoItem;
    if (RealID(list) == 0) {
        long seen = 0;
        for (CDVDServerDrive* drive : Server().GetDrives())
            if (CDVDVideoDisc* disc = drive->GetDisc()) {
                // `seen` counts drives that hold a disc, not drives: with an empty first drive,
                // item 0 is the disc in the second.
                if (seen == n)
                    return ListID(disc->GetUniqueID());
                ++seen;
            }
        return kMediaBrowserNoItem;
    }
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(list, nullptr, &disc, &title, &clip, nullptr) || clip)
        return kMediaBrowserNoItem;
    // Titles and chapters are given out with their plain ids, discs in list form, as above. An
    // index beyond the end, possible when a disc changed between the count and this call, answers
    // kMediaBrowserNoItem.
    if (title)
        return size_t(n) < title->GetClips().size() ? title->GetClips()[size_t(n)].GetUniqueID()
                                                    : Int64(kMediaBrowserNoItem);
    const auto* titles = disc->GetTitles();
    return titles && size_t(n) < titles->size() ? (*titles)[size_t(n)].GetUniqueID()
                                                : Int64(kMediaBrowserNoItem);
}

TIconRef CMediaBrowserDVDVideoSource::GetListIcon(Int64 list)
{
    if (RealID(list) == 0)
        return DriveIcon();
    const CDVDVideoTitle* title = nullptr;
    if (!GetObjectsFromItemID(list, nullptr, nullptr, &title, nullptr, nullptr))
        return {};
    return title ? MoviesIcon() : DriveIcon();
}

TIconRef CMediaBrowserDVDVideoSource::GetItemIcon(Int64 item)
{
    const CDVDVideoTitle* title = nullptr;
    if (!GetObjectsFromItemID(item, nullptr, nullptr, &title, nullptr, nullptr))
        return {};
    return title ? MoviesIcon() : DriveIcon();
}

// The size the disc's structure gives for the item. The file exported may come out smaller, since
// other angles and empty sectors are left out of it. A disc answers 0, as only a title or chapter
// can be exported as one file.
Int64 CMediaBrowserDVDVideoSource::GetExportedFileSize(Int64 item) const
{
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(item, nullptr, nullptr, &title, &clip, nullptr))
        return 0;
    if (clip)
        return clip->GetSize();
    return title ? title->GetSize() : 0;
}

bool CMediaBrowserDVDVideoSource::ListCanBeEjected(Int64 list, bool includeListsOfLists)
{
    CSimpleFileSystemDVDServer* fs = nullptr;
    const CDVDVideoTitle* title = nullptr;
    if (!GetObjectsFromItemID(list, &fs, nullptr, &title, nullptr, nullptr) || fs == nullptr)
        return false;
    // A title's row stands for part of a disc, so it offers ejection only when the caller includes
    // such rows.
    if (title && !includeListsOfLists)
        return false;
    switch (fs->GetType()) {
    // A mounted volume can be ejected if a driver stands behind it; one without, or whose location
    // or volume cannot be found, cannot. A drive read directly can always be ejected, and other
    // kinds of file system never.
    case kSimpleFileSystemVolume: {
        std::string location;
        platform::VolumeInfo volume;
        if (!fs->GetLocation(location) || platform::GetVolumeOf(location, volume) != kNoErr)
            return false;
        return TDriver::GetVolumeDriver(volume.refNum) != TDriver::Null;
    }
    case kSimpleFileSystemDrive: return true;
    default: return false;
    }
}

void CMediaBrowserDVDVideoSource::DoEjectList(Int64 list)
{
    CSimpleFileSystemDVDServer* fs = nullptr;
    // While HasAccess answers true the disc is left mounted, so an eject does not pull it away
    // from under a read.
    if (GetObjectsFromItemID(list, &fs, nullptr, nullptr, nullptr, nullptr) && fs && !fs->HasAccess())
        fs->Unmount(true);
}

bool CMediaBrowserDVDVideoSource::ItemHasVIDEO_TS(Int64 item)
{
    return GetVIDEO_TSForItem(item).IsValid();
}

// Looks for the folder directly inside the disc's location, without going deeper. A title's or
// chapter's id works as well as the disc's, since the lookup gives the disc for each of them.
TFSSpec CMediaBrowserDVDVideoSource::GetVIDEO_TSForItem(Int64 item)
{
    CSimpleFileSystemDVDServer* fs = nullptr;
    CDVDVideoDisc* disc = nullptr;
    std::string location;
    if (!GetObjectsFromItemID(item, &fs, &disc, nullptr, nullptr, nullptr) || fs == nullptr ||
        !fs->GetLocation(location) || disc->GetTitles() == nullptr)
        return {};
    std::vector<platform::FolderEntry> entries;
    if (platform::ListFolder(location, entries) != kNoErr)
        return {};
    // Compared in upper case, since a copied folder may be named "video_ts"; the path is built
    // from the name as found, which matters on file systems that tell case apart.
    for (const platform::FolderEntry& entry : entries)
        if (entry.kind == platform::ItemKind::kFolder &&
            TCFString(entry.name).Uppercase() == TCFString(kVideoTSFolderName))
            return TFSSpec::FromPOSIXPath(location + "/" + entry.name);
    return {};
}

// ---- thumbnails, export and the side-car description

Int64 CMediaBrowserDVDVideoSource::CalculateThumbnailTime(const CDVDVideoTitle* title,
                                                          const CDVDVideoClip* clip)
{
    if (title == nullptr)
        return 0;
    int64_t duration = title->GetDuration();
    int64_t time = title->GetThumbnailTime();
    if (clip) {
        duration = clip->GetDuration();
        // A chapter with an angle number is pictured from its beginning, one without from a minute
        // in. The title's own thumbnail time is not used, as it counts from the title's start.
        time = clip->GetAngleNum() != 0 ? 0 : kDefaultThumbnailTime;
    } else if (time == 0) {
        time = kDefaultThumbnailTime;
    }
    // An item of 30 seconds lasts 2,700,000 ticks; one minute in lies past its end, so the time
    // becomes 2,610,000, which is second 29. For an item shorter than a second the result is 0,
    // never a negative time.
    if (time > duration - kThumbnailEndMargin)
        return std::max<int64_t>(0, duration - kThumbnailEndMargin);
    return time;
}

// The number is written as 16 hexadecimal digits: an id of 0x1F gives
// "MediaBrowserFile_000000000000001F.mpg". RealID makes the list form and the plain form of an id
// share one file.
TCFString CMediaBrowserDVDVideoSource::ExportedFileName(Int64 item)
{
    // The id carries the disc's key, made from its navigation files and VOB sizes: a file exported from
    // another disc never answers for this one.
    return TCFString::CFPrintf("MediaBrowserFile_%016llX.mpg", static_cast<unsigned long long>(RealID(item)));
}

int32_t CMediaBrowserDVDVideoSource::ReadDVDVideoData(void* buffer, int32_t& length, void* data)
{
    return ReadFlattenerData(buffer, length, data);
}

int32_t CMediaBrowserDVDVideoSource::WriteDVDVideoData(void* buffer, int32_t length, void* data)
{
    return WriteFlattenerData(buffer, length, data);
}

// The flattener's source of sectors; `data` is the record WriteExport filled in. A chapter is read
// if there is one, else the whole title. Any answer but 0 ends the export: a read error, a short
// read, or the progress client's wish to stop.
int32_t CMediaBrowserDVDVideoSource::ReadFlattenerData(void* buffer, int32_t& length, void* data)
{
    auto& flatten = *static_cast<DVDVideoFlattenerData*>(data);
    const CDVDVideoSectors& sectors = flatten.clip ? static_cast<const CDVDVideoSectors&>(*flatten.clip)
                                                   : static_cast<const CDVDVideoSectors&>(*flatten.title);
    const int32_t read = sectors.Read(flatten.fileSystem, flatten.position, length, buffer);
    if (read < 0)
        return read;
    // A title that ends before its cells say is damaged: its file would be cut short.
    if (read != length)
        return kErrEndOfFile;
    // Moved on before the progress call, so the client hears of the bytes just read. They are
    // counted as read from the disc, not as written, to match totalSize.
    flatten.position += read;
    if (flatten.progress)
        return flatten.progress->MediaBrowserSourceExportProgressChanged(flatten.position, flatten.totalSize);
    return 0;
}

int32_t CMediaBrowserDVDVideoSource::WriteFlattenerData(void* buffer, int32_t length, void* data)
{
    auto& flatten = *static_cast<DVDVideoFlattenerData*>(data);
    // A failed write is raised by FailOSErr rather than returned. The offset is kept in `written`,
    // apart from the reading position, because less is written than read when sectors are left
    // out.
    FailOSErr(flatten.file->WriteAt(flatten.written, {static_cast<const uint8_t*>(buffer), size_t(length)}));
    flatten.written += length;
    return 0;
}

void CMediaBrowserDVDVideoSource::WriteExport(const CDVDVideoTitle& title, const CDVDVideoClip* clip,
                                              CSimpleFileSystemDVDServer& fs, const TFSSpec& target,
                                              CMediaBrowserSourceExportProgressClient* progress)
{
    const int64_t size = clip ? clip->GetSize() : title.GetSize();
    // Written aside in the target's own folder, so that the rename stays within one file system, and
    // removed on every way out short of the commit.
    platform::AsideFile out;
    try {
        if (const int32_t access = fs.StartAccess(); access != 0)
            LException::Throw(access);
        FailOSErr(out.Create(target.GetPOSIXPath()));
        DVDVideoFlattenerData data;
        data.file = &out.Output();
        data.title = &title;
        data.clip = clip;
        data.fileSystem = &fs;
        data.totalSize = size;
        data.progress = progress;
        // Hands the flattener's calls to the static functions above. The object holds nothing
        // itself: what they need comes through the `data` pointer given to the flattener, which
        // must outlive Flatten().
        struct Client : CDVDVideoFlattenerClient {
            int32_t ReadDVDVideoData(void* buffer, int32_t& length, void* data) override
            {
                return ReadFlattenerData(buffer, length, data);
            }
            int32_t WriteDVDVideoData(void* buffer, int32_t length, void* data) override
            {
                return WriteFlattenerData(buffer, length, data);
            }
        } client;
        CDVDVideoFlattener flattener(&client, size, &data);
        if (const int32_t result = flattener.Flatten(); result != 0)
            LException::Throw(result);
        fs.StopAccess(false);
        // The target's name appears with the commit, and ExportToFile takes a file of that name
        // for a whole one, so nothing may be written under it earlier.
        FailOSErr(out.Commit());
    } catch (...) {
        fs.StopAccess(false);
        out.Discard();
        throw;
    }
}

// Makes the item's file, or takes the one an earlier export left, and writes its description. An
// id that leads to no title or chapter is answered with kErrFileNotFound, while later failures are
// thrown. `file` is set at the very end, so a caller gets no path to a failed export.
int32_t CMediaBrowserDVDVideoSource::ExportToFile(Int64 item, TFSSpec& file,
                                                  CMediaBrowserSourceExportProgressClient* progress)
{
    CSimpleFileSystemDVDServer* fs = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(item, &fs, nullptr, &title, &clip, nullptr) || title == nullptr ||
        fs == nullptr)
        return kErrFileNotFound;
    const TFSSpec target = UVeskoConvertedItems::GetItemSpec(ExportedFileName(item), 0);
    if (!target.Exists()) {
        // Noted before the export, since afterwards `this` may be gone and its members must not be
        // touched until the source has been found alive.
        const uint64_t sourceID = GetSourceID();
        {
            const CDVDVideoServer::StReadingDisc reading;
            WriteExport(*title, clip, *fs, target, progress);
        }
        // The progress may have run the event loop and the browser closed meanwhile: the file stays, and
        // its description is written when it is asked for again.
        if (CMediaBrowserSource::FindLiveSource(sourceID) != this)
            LException::Throw(kErrUserCanceled);
    }
    platform::ItemInfo written;
    FailOSErr(platform::GetItemInfo(target.GetPOSIXPath(), written));
    // The description tells the size of the file as it was written: the other angles and the empty
    // sectors of the title are not in it.
    const CMediaBrowserFileInfo info = GetMediaBrowserFileInfoFromItem(item, written.size, &target);
    if (!info.SaveToXMLFile(target))
        LException::Throw(kErrIO);
    file = target;
    return 0;
}

// Gathers names, times and audio streams of a title or chapter. A `size` above 0 is the written
// file's and is used as it is; otherwise the disc's figure stands. With `file` null the audio is
// described from the disc's tables alone. An id that leads to no title gives an empty description.
CMediaBrowserFileInfo CMediaBrowserDVDVideoSource::GetMediaBrowserFileInfoFromItem(Int64 id, Int64 size,
                                                                                   const TFSSpec* file) const
{
    CMediaBrowserFileInfo info;
    CDVDVideoDisc* disc = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    TCFString driveName;
    if (!GetObjectsFromItemID(id, nullptr, &disc, &title, &clip, &driveName) || title == nullptr)
        return info;
    const int64_t itemSize = clip ? clip->GetSize() : title->GetSize();
    const int64_t duration = clip ? clip->GetDuration() : title->GetDuration();
    info.thumbnailTime = CalculateThumbnailTime(title, clip);

    TCFString name = CDVDVideoServer::GetTCFStringFromDVDVideoName(title->GetSecondaryName());
    const TCFString titleName = CDVDVideoServer::GetTCFStringFromDVDVideoName(title->GetName());
    if (name.IsEmpty())
        name = titleName;
    // The first name with text wins: the title's secondary name, its own name, the drive's, then
    // the disc's secondary and first names.
    for (const TCFString& fallback :
         {driveName, CDVDVideoServer::GetTCFStringFromDVDVideoName(disc->GetSecondaryName()),
          CDVDVideoServer::GetTCFStringFromDVDVideoName(disc->GetName())})
        if (name.IsEmpty())
            name = fallback;
    TCFString second = Text(kDVDVideoNamesList, kNameTitle) + TCFString(" ") +
                       Number(CDVDVideoLib::GetTitleIDFromUniqueID(title->GetUniqueID()));
    // The second line always gives the title's number. If the first line would merely say the
    // same, the title's own name takes its place, provided that it says something else.
    if (StringsArePrettyMuchTheSame(name, second) && !StringsArePrettyMuchTheSame(titleName, second))
        name = titleName;
    if (clip)
        second += TCFString(", ") + ChapterName(*title, *clip);
    info.itemID = RealID(id);
    info.title = name;
    info.title2 = second;
    info.size = size > 0 ? int64_t(size) : itemSize;
    info.duration = duration;
    // A chapter without a ratio of its own takes its title's.
    const int32_t aspect =
        clip && clip->GetAspectRatio() != 0 ? clip->GetAspectRatio() : title->GetAspectRatio();
    if (aspect == kDVDAspect4x3)
        info.aspectRatio = CMediaBrowserFileInfo::kAspect4x3;
    else if (aspect == kDVDAspect16x9)
        info.aspectRatio = CMediaBrowserFileInfo::kAspect16x9;

    const DVDVideoFormatInfo& format = title->GetFormatInfo();
    for (int32_t i = 0; i < format.audioCount; ++i) {
        const DVDVideoAudioFormat& stream = format.audio[size_t(i)];
        MediaBrowserFileAudioInfo audio;
        audio.format = int32_t(AudioFormatCode(stream.coding));
        audio.channels = stream.channels;
        audio.duration = duration;
        audio.sampleRate = stream.sampleRate;
        // This and the zeros below stand until the file has been probed, as the disc's tables do
        // not supply them.
        audio.layer = 2;
        audio.protection = 0;
        audio.dataRate = 0;
        audio.codingMode = stream.codingMode;
        audio.sampleSize = stream.sampleSize;
        audio.pid = stream.streamNumber;
        audio.languageCode = stream.languageCode;
        if (file != nullptr) {
            // What the exported file itself says of the stream wins over the disc's tables.
            CFileBitIO in(*file);
            FileAudioInfo found;
            const bool mpeg = stream.coding == kDVDAudioCodingMPEG;
            // An MPEG stream is found by its own stream id, with 0 as substream; the others by the
            // shared private stream and their substream number.
            if (CFileInfo::GetMuxedPrivateAudioInfo(&in, found,
                                                    mpeg ? uint8_t(stream.streamNumber) : kPrivateStream1,
                                                    mpeg ? 0 : uint8_t(stream.streamNumber))) {
                const MediaBrowserFileAudioInfo probed = MediaBrowserFileAudioInfo::FromFileAudioInfo(found);
                // Format, duration and language are not replaced: they stay as the disc gave them.
                // If the probe finds nothing, the disc's values remain throughout.
                audio.channels = probed.channels;
                audio.sampleRate = probed.sampleRate;
                audio.layer = probed.layer;
                audio.protection = probed.protection;
                audio.dataRate = probed.dataRate;
                audio.codingMode = probed.codingMode;
                audio.sampleSize = probed.sampleSize;
                audio.pid = probed.pid;
            }
        }
        // Streams without a language are left out, so this list can be shorter than audioStreams
        // and its positions need not match.
        if (stream.languageCode != 0)
            info.audioLanguageCodes.push_back(uint32_t(stream.languageCode));
        info.audioStreams.push_back(audio);
    }

    if (clip == nullptr) {
        int64_t start = 0;
        // Chapter starts are the sum of the durations before them. Clips of a second or later
        // angle cover the same stretch of time as the first and are passed over: lengths of
        // 900,000, 900,000 (angle 2) and 450,000 give the starts 0 and 900,000.
        for (const CDVDVideoClip& c : title->GetClips())
            if (c.GetAngleNum() <= 1) {
                info.chapters.push_back(start);
                start += c.GetDuration();
            }
    }
    return info;
}

namespace {

// Equal to 100 DVD sectors of 2048 bytes; the window below is 24 such buffers, so at most about
// 4.9 MB is read in one attempt.
constexpr int32_t kThumbnailBufferSize = 204'800;
constexpr int64_t kThumbnailWindow = 4'915'200;
constexpr int32_t kPicturesWanted = 4;
constexpr uint32_t kPackStart = 0x000001BA;
constexpr uint32_t kSystemHeader = 0x000001BB;
constexpr uint32_t kFirstVideoStream = 0x000001E0;
constexpr uint32_t kSequenceHeader = 0x000001B3;
constexpr uint32_t kPictureStart = 0x00000100;
// A longer header is not stepped over; the sector then does not show a video stream where one is
// looked for, and is skipped.
constexpr size_t kLargestSkippedSystemHeader = 1023;

// Reads four bytes, highest first, as MPEG start codes are stored: 00 00 01 BA gives 0x000001BA.
// Past the sector's end it answers a value that equals none of the codes compared with, so callers
// may look beyond the end.
uint32_t Bits32(const uint8_t* sector, size_t at)
{
    if (at + 4 > size_t(CDVDVideoFlattener::kSectorSize))
        return 0xFFFFFFFF;
    return uint32_t(sector[at]) << 24 | uint32_t(sector[at + 1]) << 16 | uint32_t(sector[at + 2]) << 8 |
           sector[at + 3];
}

// What one sector adds to the thumbnail's file: skipped, written, or the attempt fails.
enum class SectorUse { kSkip, kWrite };

// A sector of the window: only sectors of the first video stream go to the file, from the first one
// that starts with a sequence header on; `pictures` counts the pictures they hold.
SectorUse UseSector(const uint8_t* sector, bool started, int32_t& pictures)
{
    const size_t size = size_t(CDVDVideoFlattener::kSectorSize);
    if (Bits32(sector, 0) == 0)
        return SectorUse::kSkip;
    // Sectors that begin with four zero bytes are passed over above; any other without a pack
    // header means this is not a readable program stream, and the exception ends the attempt.
    if (Bits32(sector, 0) != kPackStart)
        LException::Throw(kErrIO);
    // An MPEG-2 pack header has stuffing after its 14 bytes; an MPEG-1 one is 12 bytes long.
    size_t at = (sector[4] & 0xC0) == 0x40 ? 14 + (sector[13] & 0x07) : 12;
    // The length counts from after the header's first six bytes: a header at 14 with a length of
    // 18 moves `at` to 14 + 6 + 18 = 38.
    if (Bits32(sector, at) == kSystemHeader) {
        const size_t length = size_t(sector[at + 4]) << 8 | sector[at + 5];
        if (length <= kLargestSkippedSystemHeader)
            at += 6 + length;
    }
    // The three bytes after the start code and length are read next, so they have to lie within
    // the sector.
    if (Bits32(sector, at) != kFirstVideoStream || at + 9 > size)
        return SectorUse::kSkip;
    // An MPEG-2 packet has 10 in the top two bits here and tells two bytes on how much header
    // follows: at 14 with 5 bytes of it, the payload starts at 28. Otherwise the data is taken to
    // follow the packet length directly.
    const size_t payload = (sector[at + 6] & 0xC0) == 0x80 ? at + 9 + sector[at + 8] : at + 6;
    if (Bits32(sector, payload) == kSequenceHeader) {
        if (pictures > 0)
            ++pictures;
    } else if (!started) {
        // A decoder learns the picture size from the sequence header, so video before the first
        // one is of no use to it.
        return SectorUse::kSkip;
    }
    // The search stays within one sector and ends at the first picture start, so a start code
    // split between two sectors is not seen.
    for (size_t i = payload; i + 4 <= size; ++i)
        if (Bits32(sector, i) == kPictureStart) {
            ++pictures;
            break;
        }
    return SectorUse::kWrite;
}

}  // namespace

// Makes a small MPEG file from the part of the item where the thumbnail lies and decodes a picture
// from it. The first attempt uses the time CalculateThumbnailTime gives, the second the beginning.
// An empty image is the answer for a disc, for an item without duration, and when both attempts
// fail.
TCGImage CMediaBrowserDVDVideoSource::GetItemImage(Int64 item)
{
    CSimpleFileSystemDVDServer* fs = nullptr;
    const CDVDVideoTitle* title = nullptr;
    const CDVDVideoClip* clip = nullptr;
    if (!GetObjectsFromItemID(item, &fs, nullptr, &title, &clip, nullptr) || title == nullptr ||
        fs == nullptr)
        return {};
    std::vector<uint8_t> buffer(static_cast<size_t>(kThumbnailBufferSize));
    if (fs->StartAccess() != 0)
        return {};
    const CDVDVideoSectors& sectors =
        clip ? static_cast<const CDVDVideoSectors&>(*clip) : static_cast<const CDVDVideoSectors&>(*title);
    const int64_t duration = clip ? clip->GetDuration() : title->GetDuration();
    const int64_t size = sectors.GetSize();
    const CDVDVideoServer::StReadingDisc reading;
    TCGImage image;
    for (int attempt = 1; attempt <= 2 && !image; ++attempt) {
        const int64_t time = attempt == 1 ? int64_t(CalculateThumbnailTime(title, clip)) : 0;
        if (time >= duration)
            continue;
        const TFSSpec temporary = UVeskoConvertedItems::GetUniqueItemSpec(
            TCFString::CFPrintf("MediaBrowserThumbnailFile_%016llX_%d.mpg",
                                static_cast<unsigned long long>(RealID(item)), attempt),
            0);
        const std::string path = temporary.GetPOSIXPath();
        try {
            platform::File out;
            FailOSErr(out.Open(path, platform::OpenMode::kCreate, 0644));
            // The place is estimated from the time, as if the bytes were spread evenly: minute 1
            // of 100 in 900,000,000 bytes is byte 9,000,000.
            int64_t start = duration > 0 ? size * time / duration : 0;
            // Rounded down to a sector's start, since UseSector expects a pack header there:
            // 9,000,000 becomes 8,998,912 with sectors of 2048 bytes.
            start -= start % CDVDVideoFlattener::kSectorSize;
            int64_t end = start + kThumbnailWindow;
            if (end > size) {
                // Near the end the window slides back to keep its full length; an item smaller
                // than the window is read from its beginning.
                start = size - kThumbnailWindow;
                end = size;
                if (start <= 0)
                    start = 0;
            }
            int32_t pictures = 0;
            bool started = false;
            int64_t written = 0;
            while (start < end && pictures < kPicturesWanted) {
                const int32_t want = int32_t(std::min<int64_t>(end - start, kThumbnailBufferSize));
                const int32_t got = sectors.Read(fs, start, want, buffer.data());
                // An error or the end of the data just ends the reading; what has been gathered so
                // far may still hold a picture.
                if (got < 1)
                    break;
                for (int32_t at = 0;
                     at + CDVDVideoFlattener::kSectorSize <= got && pictures < kPicturesWanted;
                     at += CDVDVideoFlattener::kSectorSize) {
                    const uint8_t* sector = buffer.data() + at;
                    if (UseSector(sector, started, pictures) == SectorUse::kSkip)
                        continue;
                    FailOSErr(out.WriteAt(written, {sector, size_t(CDVDVideoFlattener::kSectorSize)}));
                    written += CDVDVideoFlattener::kSectorSize;
                    // Set with the first sector written, which begins with a sequence header; from
                    // then on the sectors of the video stream are taken without one.
                    started = true;
                }
                start += got;
            }
            // Closed before decoding, because the decoder opens the file by its path and needs the
            // data written out.
            FailOSErr(out.Close());
            // Without a picture start there is nothing to decode; the exception leads to the next
            // attempt.
            if (pictures < 1)
                LException::Throw(kErrEndOfFile);
            CFileInfo description(temporary);
            // -1 keeps the disc's size in the description, and the null file leaves out the audio
            // probe, as the temporary file holds video alone.
            description.UpdateSettingsFromMediaBrowserFileInfo(
                GetMediaBrowserFileInfoFromItem(item, -1, nullptr));
            QImage picture = UMediaConverter::GetPreviewFromMPEG(temporary, 0, &description, 1, false);
            if (picture.isNull())
                picture = UMediaConverter::GetPreviewFromMPEG(temporary, 0, &description, 2, false);
            if (!picture.isNull())
                image = TCGImage(std::move(picture));
        } catch (...) {
            LogCaught();
            // The next attempt starts at the beginning; a title that gives no picture shows its icon.
        }
        // Reached after success and after a caught failure alike, so neither attempt leaves its
        // file behind.
        platform::DeleteFile(path);
    }
    fs->StopAccess(false);
    return image;
}
