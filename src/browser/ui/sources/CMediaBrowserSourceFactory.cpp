#include "browser/ui/sources/CMediaBrowserSource.h"

#include "browser/ui/files/CMBFileBrowserSource.h"
#include "browser/ui/libraries/CMediaBrowserLibrarySources.h"
#include "browser/ui/search/CMBSpotlightSource.h"

#include <memory>

CMediaBrowserSource* CMediaBrowserSource::CreateMediaBrowserSource(EMediaSourceApplication kind, Callback fn,
                                                                   void* data)
{
    std::unique_ptr<CMediaBrowserSource> source;
    switch (kind) {
    case kMediaSourceITunes: source = std::make_unique<CMediaBrowseriTunesSource>(); break;
    case kMediaSourceIPhoto: source = std::make_unique<CMediaBrowseriPhotoSource>(); break;
    default: return nullptr;
    }
    if (fn != nullptr)
        source->AddCallback(fn, data);
    return source.release();
}

TIconRef CMediaBrowserSource::GetSourceIcon(EMediaSourceApplication kind)
{
    switch (kind) {
    case kMediaSourceITunes: return CMediaBrowseriTunesSource::GetSourceIconS();
    case kMediaSourceIPhoto: return CMediaBrowseriPhotoSource::GetSourceIconS();
    case kMediaSourceSpotlight: return CMBSpotlightSource::GetSourceIconS();
    case kMediaSourceDVDVideo: return TIconRef(TCFString("MediaBrowserDrive.svg"), TCFString("icons"));
    case kMediaSourceFileBrowser: return CMBFileBrowserSource::GetSourceIconS();
    default: return {};
    }
}
