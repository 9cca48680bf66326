/*
 * Answers the media browser's questions about lists and items from the readers of the music and
 * photo libraries. Ids are narrowed to the readers' 32 bits on the way in, while the list of lists
 * is mostly recognised here before a reader is asked. A playlist or album can also arrive as an
 * item, being a row of the list of lists, so many item methods first ask ItemIsList and then give
 * the list's answer. Files are reached through the URL that the reader holds for a track or
 * picture. Changes that a reader reports are passed on through CallCallbacks.
 */
#include "browser/ui/libraries/CMediaBrowserLibrarySources.h"

#include "core/LException.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace {

TIconRef ResourceIcon(const char* name)
{
    return TIconRef(TCFString(name), TCFString("icons"));
}

// Labels of the tool tips.
enum : int16_t {
    kTipArtist = 8,
    kTipAlbum = 9,
    kTipAlbumTitle = 9,
    kTipTime = 11,
    kTipPicture = 15,
    kTipPictureCount = 16,
    kTipPlaylist = 17,
    kTipSize = 20,
    kTipTrackCount = 21,
    kTipTrack = 22
};
enum : int16_t { kAllPlaylists = 1, kAllAlbums = 2 };

// Lines of a label, a space and a text each.
TCFString Tip(std::initializer_list<std::pair<int16_t, TCFString>> lines)
{
    // The line break goes before each line but the first, so the text never ends in one. An empty
    // value still leaves its label and the space.
    QString text;
    for (const auto& [label, value] : lines) {
        if (!text.isEmpty())
            text += '\n';
        text += TCFString(kLibraryTipLabelsList, label).Ref() + ' ' + value.Ref();
    }
    return TCFString(text);
}

// A URL's file; kErrFileNotFound when it is no file, or neither it nor its folder exists.
int32_t FileOfURL(const TCFURL& url, TFSSpec& file)
{
    if (url.IsEmpty())
        return kErrFileNotFound;
    // The TFSSpec constructor reports failure by throwing; callers here work with codes, so the
    // exception is turned into its code. The assignment is not reached then, which leaves `file`
    // as it was.
    try {
        file = TFSSpec(url);
        return kNoErr;
    } catch (const LException& error) {
        return error.GetErrorCode();
    }
}

}  // namespace

// ---- Both libraries ----

long CMediaBrowserLibrarySource::GetNumLists(bool includeListsOfLists)
{
    return CountLists() + (includeListsOfLists ? 1 : 0);
}

// With the list of lists included, it takes index 1 and the lists behind it move up by one: lists
// A, B, C appear as A, list of lists, B, C, so index 3 asks for NthList(2), which is C. Without it
// the index is used as it stands, a negative one counting as 0. GetNumLists must add its one under
// the same flag.
Int64 CMediaBrowserLibrarySource::GetListID(long index, bool includeListsOfLists)
{
    if (!includeListsOfLists)
        return NthList(int32_t(std::max<long>(index, 0)));
    if (index <= 0)
        return NthList(0);
    if (index == 1)
        return kMediaBrowserListOfLists;
    return NthList(int32_t(index - 1));
}

// The first list and the list of lists stand at the margin; the others are set one step further in
// than their own level, so level 0 gives 1 and level 1 gives 2. The list of lists is tested first
// and so never reaches LevelOf, which works on the reader's ids.
long CMediaBrowserLibrarySource::GetListIndent(Int64 list, bool)
{
    return list == kMediaBrowserListOfLists || list == NthList(0) ? 0 : LevelOf(int32_t(list)) + 1;
}

// Asks the subclass's ExportToFile for the path, without a progress client. On an error the caller
// gets a fresh empty TFSSpec, whatever the export may have left in `file`.
TFSSpec CMediaBrowserLibrarySource::GetItemFSSpec(Int64 item)
{
    TFSSpec file;
    return ExportToFile(item, file, nullptr) == kNoErr ? file : TFSSpec();
}

// ---- The music library ----

CMediaBrowseriTunesSource::CMediaBrowseriTunesSource()
    : CMediaBrowseriTunesSource(CITunesLibrary::SharedInstance())
{
}

// The `this` given as second argument is the key under which the destructor takes the callback
// away again; both must be the same pointer.
CMediaBrowseriTunesSource::CMediaBrowseriTunesSource(CITunesLibrary& library) : fLibrary(library)
{
    // The reader keeps one callback: the newest source's, which takes it away with it.
    fLibrary.SetCallbackFunction([this](int32_t change) { CallCallbacks(change); }, this);
}

// The registered lambda holds a bare pointer to this source, and the reader outlives it. Without
// this call a later change in the library would run the lambda on a destroyed object.
CMediaBrowseriTunesSource::~CMediaBrowseriTunesSource()
{
    fLibrary.ClearCallbackFunction(this);
}

TIconRef CMediaBrowseriTunesSource::GetSourceIconS()
{
    return ResourceIcon("MediaBrowserMusic.svg");
}

TCFString CMediaBrowseriTunesSource::GetSourceName()
{
    return TCFString("iTunes");
}

TCFString CMediaBrowseriTunesSource::GetListTitle(Int64 list)
{
    return list == kMediaBrowserListOfLists ? TCFString(kLibraryNamesList, kAllPlaylists)
                                            : fLibrary.GetPlaylistTitle(int32_t(list));
}

TIconRef CMediaBrowseriTunesSource::GetListIcon(Int64 list)
{
    if (list == kMediaBrowserListOfLists)
        return ResourceIcon("MediaBrowserPlaylist.svg");
    // The icon follows the reader's playlist type; a type not named here gives an empty icon.
    switch (fLibrary.GetPlaylistType(int32_t(list))) {
    case CITunesLibrary::kMasterLibrary: return ResourceIcon("MediaBrowserMusic.svg");
    case CITunesLibrary::kRegularPlaylist: return ResourceIcon("MediaBrowserPlaylist.svg");
    case CITunesLibrary::kSmartPlaylist: return ResourceIcon("MediaBrowserSmartList.svg");
    case CITunesLibrary::kFolderPlaylist: return ResourceIcon("MediaBrowserFolder.svg");
    default: return TIconRef();
    }
}

// The members of the list of lists are the playlists themselves, so its count is the number of
// playlists. GetItemID makes the same distinction, and the two must agree, since an index below
// this count is turned into an id there.
long CMediaBrowseriTunesSource::GetNumItems(Int64 list)
{
    return list == kMediaBrowserListOfLists ? fLibrary.GetNumPlaylists()
                                            : fLibrary.GetNumChildrenOfPlaylist(int32_t(list));
}

Int64 CMediaBrowseriTunesSource::GetItemID(Int64 list, STableIndex index)
{
    const auto n = int32_t(int64_t(index));
    return list == kMediaBrowserListOfLists ? fLibrary.GetNthPlaylistID(n)
                                            : fLibrary.GetNthTrackID(int32_t(list), n);
}

bool CMediaBrowseriTunesSource::ItemIsList(Int64 item)
{
    return fLibrary.IsItemPlaylist(int32_t(item));
}

TCFString CMediaBrowseriTunesSource::GetItemTitle(Int64 item)
{
    // A playlist shown as a row goes by its list title, so it reads the same in both tables.
    return ItemIsList(item) ? GetListTitle(item) : fLibrary.GetTrackTitle(int32_t(item));
}

TCFString CMediaBrowseriTunesSource::GetItemArtist(Int64 item)
{
    return ItemIsList(item) ? TCFString() : fLibrary.TrackArtist(int32_t(item));
}

TCFString CMediaBrowseriTunesSource::GetItemAlbum(Int64 item)
{
    return ItemIsList(item) ? TCFString() : fLibrary.TrackAlbumName(int32_t(item));
}

// For a playlist this is the length of the whole list, for a track its own.
TCFString CMediaBrowseriTunesSource::GetItemDuration(Int64 item)
{
    return ItemIsList(item) ? fLibrary.PlaylistDurationString(int32_t(item))
                            : fLibrary.DurationString(int32_t(item));
}

long CMediaBrowseriTunesSource::GetItemDurationInt(Int64 item)
{
    const double seconds = ItemIsList(item) ? fLibrary.PlaylistDurationFloat(int32_t(item))
                                            : fLibrary.DurationFloat(int32_t(item));
    // A negative length becomes -1 before the fraction is cut off; -0.5 would otherwise turn into
    // 0 and look like a real length. 61.9 seconds give 61.
    return seconds < 0 ? -1 : long(std::trunc(seconds));
}

long CMediaBrowseriTunesSource::GetTrackNr(Int64 item)
{
    // A playlist has no track number and gives 0.
    return ItemIsList(item) ? 0 : fLibrary.TrackNumberInt(int32_t(item));
}

TIconRef CMediaBrowseriTunesSource::GetItemIcon(Int64 item)
{
    if (ItemIsList(item))
        return GetListIcon(item);
    if (fLibrary.GetTrackType(int32_t(item)) == CITunesLibrary::kURLTrack)
        return ResourceIcon("MediaBrowserStream.svg");
    return ResourceIcon("MediaBrowserMusic.svg");
}

// Playlists are ruled out first, so the reader is not asked for the URL of a playlist id. A track
// with another scheme, such as a stream's http, is no file track.
bool CMediaBrowseriTunesSource::IsFileTrack(Int64 item)
{
    return !ItemIsList(item) && fLibrary.TrackURL(int32_t(item)).Scheme() == TCFString("file");
}

bool CMediaBrowseriTunesSource::ItemHasData(Int64 item)
{
    return IsFileTrack(item);
}

// Goes further than ItemHasData, which looks at the URL's scheme alone: here the file must exist
// and is then probed for sound.
bool CMediaBrowseriTunesSource::ItemHasAudio(Int64 item)
{
    if (!IsFileTrack(item))
        return false;
    TFSSpec file;
    // Existence is asked separately, because FileOfURL also accepts a missing file whose folder is
    // there.
    if (ExportToFile(item, file, nullptr) != kNoErr || !file.Exists())
        return false;
    // A file that the probe cannot read counts as having no audio; the exception must not reach
    // the browser, which expects a plain yes or no.
    try {
        return CFileInfo(file).HasAudio();
    } catch (const std::exception&) {
        return false;
    }
}

int32_t CMediaBrowseriTunesSource::ExportToFile(Int64 item, TFSSpec& file,
                                                CMediaBrowserSourceExportProgressClient*)
{
    const TCFURL url = fLibrary.TrackURL(int32_t(item));
    // The scheme is checked before a path is made, so a stream's address ends as kErrFileNotFound
    // and leaves `file` untouched.
    if (url.IsEmpty() || url.Scheme() != TCFString("file"))
        return kErrFileNotFound;
    return FileOfURL(url, file);
}

TCFString CMediaBrowseriTunesSource::GetTooltipForItem(Int64 item)
{
    // A playlist's tip gives its name, the count from GetNumItems and its total time; a track's
    // tip gives title, artist, album and time.
    if (ItemIsList(item))
        return Tip({{kTipPlaylist, GetListTitle(item)},
                    {kTipTrackCount, TCFString::CFPrintf("%ld", GetNumItems(item))},
                    {kTipTime, fLibrary.PlaylistDurationString(int32_t(item))}});
    return Tip({{kTipTrack, GetItemTitle(item)},
                {kTipArtist, GetItemArtist(item)},
                {kTipAlbum, GetItemAlbum(item)},
                {kTipTime, GetItemDuration(item)}});
}

// ---- The photo library ----

CMediaBrowseriPhotoSource::CMediaBrowseriPhotoSource()
    : fLibrary(std::make_unique<CIPhotoLibrary>([this](int32_t change) { CallCallbacks(change); }))
{
}

// This reader is built without a callback, so no change is passed on to the browser from it.
CMediaBrowseriPhotoSource::CMediaBrowseriPhotoSource(const platform::PlistValue& dictionary)
    : fLibrary(std::make_unique<CIPhotoLibrary>(dictionary))
{
}

// Unlike the music source, this one has no callback to withdraw: it owns its reader, and the
// callback goes when the reader does.
CMediaBrowseriPhotoSource::~CMediaBrowseriPhotoSource() = default;

TIconRef CMediaBrowseriPhotoSource::GetSourceIconS()
{
    return ResourceIcon("MediaBrowserPhotos.svg");
}

TCFString CMediaBrowseriPhotoSource::GetSourceName()
{
    return TCFString("iPhoto");
}

TCFString CMediaBrowseriPhotoSource::GetListTitle(Int64 list)
{
    return list == kMediaBrowserListOfLists ? TCFString(kLibraryNamesList, kAllAlbums)
                                            : fLibrary->GetAlbumTitle(int32_t(list));
}

TIconRef CMediaBrowseriPhotoSource::GetListIcon(Int64 list)
{
    if (list == kMediaBrowserListOfLists)
        return ResourceIcon("MediaBrowserAlbum.svg");
    // As with playlists, the album type picks the icon, and a type not named here gives an empty
    // one.
    switch (fLibrary->GetAlbumType(int32_t(list))) {
    case CIPhotoLibrary::kOtherAlbum: return ResourceIcon("MediaBrowserPhotos.svg");
    case CIPhotoLibrary::kRegularAlbum: return ResourceIcon("MediaBrowserAlbum.svg");
    case CIPhotoLibrary::kSmartAlbum: return ResourceIcon("MediaBrowserSmartList.svg");
    case CIPhotoLibrary::kLastRollAlbum: return ResourceIcon("MediaBrowserRoll.svg");
    case CIPhotoLibrary::kLastMonthAlbum: return ResourceIcon("MediaBrowserMonth.svg");
    case CIPhotoLibrary::kFolderAlbum: return ResourceIcon("MediaBrowserFolder.svg");
    default: return TIconRef();
    }
}

long CMediaBrowseriPhotoSource::GetNumItems(Int64 list)
{
    return list == kMediaBrowserListOfLists ? fLibrary->GetNumAlbums()
                                            : fLibrary->GetNumOfPicturesInAlbum(int32_t(list));
}

Int64 CMediaBrowseriPhotoSource::GetItemID(Int64 list, STableIndex index)
{
    const auto n = int32_t(int64_t(index));
    return list == kMediaBrowserListOfLists ? fLibrary->GetNthAlbumID(n)
                                            : fLibrary->GetNthPictureID(int32_t(list), n);
}

bool CMediaBrowseriPhotoSource::ItemIsList(Int64 item)
{
    return fLibrary->IsItemAlbum(int32_t(item));
}

TCFString CMediaBrowseriPhotoSource::GetItemTitle(Int64 item)
{
    return ItemIsList(item) ? GetListTitle(item) : fLibrary->GetPictureTitle(int32_t(item));
}

TIconRef CMediaBrowseriPhotoSource::GetItemIcon(Int64 item)
{
    // Albums alone have an icon here; a picture is shown by its image from GetItemImage.
    return ItemIsList(item) ? GetListIcon(item) : TIconRef();
}

TCGImage CMediaBrowseriPhotoSource::GetItemImage(Int64 item)
{
    if (ItemIsList(item))
        return TCGImage();
    // The preview is preferred, and the picture's own URL serves when there is none.
    TCFURL url = fLibrary->PreviewURL(int32_t(item));
    if (url.IsEmpty())
        url = fLibrary->PictureURL(int32_t(item));
    TFSSpec file;
    // ResolveURL is called just when the URL does not lead to an existing file as it stands, so
    // the usual case does without it. FileOfURL is then asked again with the same variable, and a
    // failure of either step gives an empty image.
    if (FileOfURL(url, file) != kNoErr || !file.Exists()) {
        if (!TCFURLUtils::ResolveURL(url, true, 50) || FileOfURL(url, file) != kNoErr)
            return TCGImage();
    }
    try {
        return UQTUtilsPictures::GetPreviewForFile(file, 0);
    } catch (const std::exception&) {
        // A file that gives no picture shows none.
        return TCGImage();
    }
}

int32_t CMediaBrowseriPhotoSource::ExportToFile(Int64 item, TFSSpec& file,
                                                CMediaBrowserSourceExportProgressClient*)
{
    // Takes the picture itself and never the preview, since this file is the one to be used
    // outside the browser.
    TCFURL url = fLibrary->PictureURL(int32_t(item));
    // The result is not tested: FileOfURL decides next whether the URL gives a file, and its code
    // is what the caller sees.
    TCFURLUtils::ResolveURL(url, true, 50);
    return FileOfURL(url, file);
}

TCFString CMediaBrowseriPhotoSource::GetTooltipForItem(Int64 item)
{
    if (ItemIsList(item))
        return Tip({{kTipAlbumTitle, GetListTitle(item)},
                    {kTipPictureCount, TCFString::CFPrintf("%ld", GetNumItems(item))}});
    // The size line has width before height, as in 640x480.
    const auto key = int32_t(item);
    return Tip({{kTipPicture, GetItemTitle(item)},
                {kTipSize, TCFString::CFPrintf("%dx%d", fLibrary->GetImageWidthInt(key),
                                               fLibrary->GetImageHeightInt(key))}});
}
