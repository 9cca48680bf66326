/*
 * Maps a source kind either to a new source object or to its icon; the two switches cover
 * different sets, since creation answers null for the search, file-browser and recordings-list
 * kinds although each of them has an icon.
 */
#include "browser/ui/sources/CMediaBrowserSource.h"

#include "browser/ui/dvd/CMediaBrowserDVDVideoSource.h"
#include "browser/ui/files/CMBFileBrowserSource.h"
#include "browser/ui/folders/CMediaBrowserMovieFolderSource.h"
#include "browser/ui/kavri/CMediaBrowserKavriSource.h"
#include "browser/ui/libraries/CMediaBrowserLibrarySources.h"
#include "browser/ui/search/CMBSpotlightSource.h"
#include "browser/ui/tivo/CMBTiVoSource.h"

#include <memory>

CMediaBrowserSource* CMediaBrowserSource::CreateMediaBrowserSource(EMediaSourceApplication kind, Callback fn,
                                                                   void* data)
{
    // The unique_ptr owns the source until the release below, so an exception from AddCallback
    // does not leak it.
    std::unique_ptr<CMediaBrowserSource> source;
    switch (kind) {
    case kMediaSourceDVDVideo: source = std::make_unique<CMediaBrowserDVDVideoSource>(); break;
    case kMediaSourceKavri: source = std::make_unique<CMediaBrowserKavriSource>(); break;
    case kMediaSourceMovieFolders: source = std::make_unique<CMediaBrowserMovieFolderSource>(); break;
    case kMediaSourceITunes: source = std::make_unique<CMediaBrowseriTunesSource>(); break;
    case kMediaSourceIPhoto: source = std::make_unique<CMediaBrowseriPhotoSource>(); break;
    default: return nullptr;
    }
    // A null `fn` gives a source without a listener; a registered one is removed later by handing
    // the same `data` to RemoveCallbacks.
    if (fn != nullptr)
        source->AddCallback(fn, data);
    // Ownership passes to the caller, and the virtual destructor allows deletion through the base
    // pointer.
    return source.release();
}

TIconRef CMediaBrowserSource::GetSourceIcon(EMediaSourceApplication kind)
{
    switch (kind) {
    case kMediaSourceKavri: return CMediaBrowserKavriSource::GetSourceIconS();
    case kMediaSourceMovieFolders: return CMediaBrowserMovieFolderSource::GetSourceIconS();
    case kMediaSourceTiVo: return CMBTiVoSource::GetSourceIconS();
    case kMediaSourceITunes: return CMediaBrowseriTunesSource::GetSourceIconS();
    case kMediaSourceIPhoto: return CMediaBrowseriPhotoSource::GetSourceIconS();
    case kMediaSourceSpotlight: return CMBSpotlightSource::GetSourceIconS();
    case kMediaSourceDVDVideo: return TIconRef(TCFString("MediaBrowserDrive.svg"), TCFString("icons"));
    case kMediaSourceFileBrowser: return CMBFileBrowserSource::GetSourceIconS();
    // kMediaSourceNone and numbers outside the enum get a default-constructed icon reference.
    default: return {};
    }
}
