/*
 * Presents the recorder's library to the media browser as lists and items. Playlists, recordings
 * and the list of all playlists share one Int64 id space, so IsList decides whether a title, image
 * or tooltip is built for a list or a recording. List ids are turned into playlist ids just before
 * the library is asked, and -1 marks a list position that does not exist. Changes in the library
 * reach the browser through the source's own callbacks.
 */
#include "browser/ui/kavri/CMediaBrowserKavriSource.h"

#include "browser/ui/folders/CMediaBrowserMovieFolderSource.h"
#include "browser/ui/sources/MediaBrowserTexts.h"
#include "views/images/UCGImagePool.h"

CMediaBrowserKavriSource::CMediaBrowserKavriSource()
    : KavriLibrary(LibraryChanged, this),
      fFolderIcon(TCFString("MediaBrowserFolder.svg"), TCFString("icons")),
      fMoviesIcon(CMediaBrowserMovieFolderSource::GetSourceIconS())
{
}

CMediaBrowserKavriSource::~CMediaBrowserKavriSource() = default;

void CMediaBrowserKavriSource::LibraryChanged(Int64 id, void* source)
{
    // The cast must name the same class whose this pointer the constructor registered, because a
    // void pointer carries no base class adjustment.
    static_cast<CMediaBrowserKavriSource*>(source)->CallCallbacks(id);
}

TIconRef CMediaBrowserKavriSource::GetSourceIconS()
{
    static const TIconRef icon(TCFString("MediaBrowserKavri.svg"), TCFString("icons"));
    return icon;
}

TCGImage CMediaBrowserKavriSource::PlaceholderImage(bool radio) const
{
    return UCGImagePool::GetImage(TCFString(radio ? "KavriRadio.svg" : "KavriNew.svg"));
}

// Nothing is copied: the caller gets the path of the library's own media file. On an error the
// file argument keeps its old value.
int32_t CMediaBrowserKavriSource::ExportToFile(Int64 item, TFSSpec& file,
                                               CMediaBrowserSourceExportProgressClient*)
{
    const TFSSpec media = GetRecordingMediaFile(item);
    if (!media.IsValid() || !media.Exists() || media.IsFolder())
        return kErrFileNotFound;
    file = media;
    return kNoErr;
}

TFSSpec CMediaBrowserKavriSource::GetItemFSSpec(Int64 item)
{
    TFSSpec file;
    return ExportToFile(item, file, nullptr) == kNoErr ? file : TFSSpec();
}

bool CMediaBrowserKavriSource::IsList(Int64 id) const
{
    return id == kAllPlaylistsID || IsItemPlaylist(PlaylistOfListID(id));
}

Int64 CMediaBrowserKavriSource::NthList(long n) const
{
    // The range check makes every position outside the playlists -1, which GetItemID and GetListID
    // rely on for rows past the end.
    return n >= 0 && n < GetNumPlaylists() ? ListIDOfPlaylist(GetNthPlaylistID(n)) : Int64(-1);
}

TCFString CMediaBrowserKavriSource::GetItemTitle(Int64 item)
{
    if (IsList(item))
        return GetListTitle(item);
    return GetRecordingDisplayTitle(item);
}

TCFString CMediaBrowserKavriSource::GetItemTitle2(Int64 item)
{
    return IsList(item) ? TCFString() : GetRecordingDurationStr(item);
}

long CMediaBrowserKavriSource::GetNumItems(Int64 list)
{
    if (list == kAllPlaylistsID)
        return GetNumPlaylists();
    return IsList(list) ? GetNumRecordingsInPlaylist(PlaylistOfListID(list)) : 0;
}

Int64 CMediaBrowserKavriSource::GetItemID(Int64 list, STableIndex index)
{
    if (list == kAllPlaylistsID)
        return NthList(long(index));
    // Unlike the list of playlists above, a recording's index goes to the library without a range
    // check here.
    return IsList(list) ? GetNthRecordingID(PlaylistOfListID(list), long(index)) : Int64(-1);
}

TIconRef CMediaBrowserKavriSource::GetItemIcon(Int64 item)
{
    return IsList(item) ? GetListIcon(item) : TIconRef();
}

TCGImage CMediaBrowserKavriSource::GetItemImage(Int64 item)
{
    return IsList(item) ? TCGImage() : GetThumbnail(item);
}

bool CMediaBrowserKavriSource::ItemIsList(Int64 item)
{
    return IsList(item);
}

long CMediaBrowserKavriSource::GetNumLists(bool includeListsOfLists)
{
    const long count = GetNumPlaylists();
    // The extra entry appears only with two or more playlists. GetListID tests the same condition,
    // and the two must change together or rows and ids no longer match.
    return includeListsOfLists && count > 1 ? count + 1 : count;
}

Int64 CMediaBrowserKavriSource::GetListID(long index, bool includeListsOfLists)
{
    if (includeListsOfLists && GetNumPlaylists() > 1) {
        // The first playlist stays first; the list of all playlists comes right after it.
        if (index <= 0)
            return NthList(0);
        if (index == 1)
            return kAllPlaylistsID;
        // Later rows shift down by one to make room for the inserted list. With three playlists,
        // rows 0 to 3 give playlist 0, the list of all playlists, playlist 1 and playlist 2.
        return NthList(index - 1);
    }
    return NthList(index < 0 ? 0 : index);
}

TCFString CMediaBrowserKavriSource::GetListTitle(Int64 list)
{
    if (list == kAllPlaylistsID)
        return TCFString::Res(mediabrowsertexts::kListTitles, mediabrowsertexts::kAllPlaylists);
    return IsList(list) ? GetTitleOfPlaylist(PlaylistOfListID(list)) : TCFString();
}

TIconRef CMediaBrowserKavriSource::GetListIcon(Int64 list)
{
    // The list of all playlists is ruled out first, so it gets the folder icon whatever playlist
    // id its own id would translate to.
    return list != kAllPlaylistsID && PlaylistOfListID(list) == 0 ? fMoviesIcon : fFolderIcon;
}

long CMediaBrowserKavriSource::GetListIndent(Int64 list, bool)
{
    // Playlist 0 and the list of all playlists sit at the left edge; the other playlists are
    // indented one step beneath them.
    return list == kAllPlaylistsID || PlaylistOfListID(list) == 0 ? 0 : 1;
}

TCFString CMediaBrowserKavriSource::GetTooltipForItem(Int64 item)
{
    using namespace mediabrowsertexts;
    const TCFString space(" ");
    const TCFString newline("\n");
    const auto label = [](int16_t index) { return TCFString::Res(kToolTips, index); };
    if (IsList(item))
        return label(kTipPlaylist) + space + GetListTitle(item) + newline + label(kTipRecordings) + space +
               TCFString::CFPrintf("%ld", GetNumItems(item));
    TCFString tip = label(kTipTitle) + space + GetRecordingTitle(item) + newline;
    if (const TCFString episode = GetRecordingEpisode(item); !episode.IsEmpty())
        tip += label(kTipEpisode) + space + episode + newline;
    tip += label(kTipRecorded) + space + GetRecordingDate(item) + space + GetRecordingChannelName(item) +
           newline + label(kTipLength) + space + GetRecordingDurationStr(item);
    // No newline is added before the video and audio lines, so any break has to come from their
    // text templates. Empty information drops the whole line.
    if (const TCFString video = GetVideoInfoString(item); !video.IsEmpty())
        tip += label(kTipVideoLine).PlugParams(video);
    if (const TCFString audio = GetAudioInfoString(item); !audio.IsEmpty())
        tip += label(kTipAudioLine).PlugParams(audio);
    return tip;
}
