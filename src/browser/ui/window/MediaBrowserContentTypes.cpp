// The content types of the media browser's pop-up and the subview class of each. A subview class joins
// the browser by naming its maker in its row: `&MakeMediaBrowserSubView<DVDMediaBrowserSubView>`.
#include "browser/ui/UTiVoSupport.h"
#include "browser/ui/files/FileBrowserMBSubView.h"
#include "browser/ui/search/SpotlightMBSubView.h"
#include "browser/ui/window/TMediaBrowserView.h"

namespace {

constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

bool Always()
{
    return true;
}

bool Never()
{
    return false;
}

// The TV recorder's archive is offered once its library reader can find the archive.
bool KavriInstalled()
{
    return false;
}

// TiVo recordings are offered where the desktop has a player for them.
bool TiVoInstalled()
{
    return CTiVoFileFilter::GetTiVoPlayer().IsValid();
}

}  // namespace

const std::array<SMediaBrowserContentType, 8>& TMediaBrowserView::ContentTypes()
{
    static const std::array<SMediaBrowserContentType, 8> types{{
        {1, kMediaSourceITunes, {Code("Spit"), 0}, &Never, nullptr},
        {2, kMediaSourceIPhoto, {Code("Spip"), 0}, &Never, nullptr},
        {3, kMediaSourceMovieFolders, {Code("Spmo"), 0}, &Always, nullptr},
        {4, kMediaSourceKavri, {Code("Spkv"), 0}, &KavriInstalled, nullptr},
        {5, kMediaSourceTiVo, {Code("Sptv"), 0}, &TiVoInstalled, nullptr},
        {6, kMediaSourceDVDVideo, {Code("Spdv"), 0}, &Always, nullptr},
        {7,
         kMediaSourceFileBrowser,
         {Code("Spfb"), 0},
         &Always,
         &MakeMediaBrowserSubView<FileBrowserMBSubView>},
        {8, kMediaSourceSpotlight, {Code("Spsp"), 0}, &Always, &MakeMediaBrowserSubView<SpotlightMBSubView>},
    }};
    return types;
}
