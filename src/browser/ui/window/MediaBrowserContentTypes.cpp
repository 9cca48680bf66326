// The content types of the media browser's pop-up and the subview class of each. A subview class joins
// the browser by naming its maker in its row: `&MakeMediaBrowserSubView<DVDMediaBrowserSubView>`.
#include "browser/kavri/KavriLibrary.h"
#include "browser/ui/dvd/DVDMediaBrowserSubView.h"
#include "browser/ui/files/FileBrowserMBSubView.h"
#include "browser/ui/folders/MoviesMediaBrowserSubView.h"
#include "browser/ui/kavri/KavriMediaBrowserSubView.h"
#include "browser/ui/search/SpotlightMBSubView.h"
#include "browser/ui/tivo/TiVoMBSubView.h"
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

// The TV recorder's archive is offered once its archive folder is found.
bool KavriInstalled()
{
    return KavriLibrary::KavriIsInstalled();
}

// TiVo recordings are offered where the recorder's desktop software names a folder for them that exists.
bool TiVoInstalled()
{
    return TiVoMBSubView::IsTiVoInstalled();
}

}  // namespace

const std::array<SMediaBrowserContentType, 8>& TMediaBrowserView::ContentTypes()
{
    static const std::array<SMediaBrowserContentType, 8> types{{
        {1, kMediaSourceITunes, {Code("Spit"), 0}, &Never, nullptr},
        {2, kMediaSourceIPhoto, {Code("Spip"), 0}, &Never, nullptr},
        {3,
         kMediaSourceMovieFolders,
         {Code("Spmo"), 0},
         &Always,
         &MakeMediaBrowserSubView<MoviesMediaBrowserSubView>},
        {4,
         kMediaSourceKavri,
         {Code("Spkv"), 0},
         &KavriInstalled,
         &MakeMediaBrowserSubView<KavriMediaBrowserSubView>},
        {5, kMediaSourceTiVo, {Code("Sptv"), 0}, &TiVoInstalled, &MakeMediaBrowserSubView<TiVoMBSubView>},
        {6,
         kMediaSourceDVDVideo,
         {Code("Spdv"), 0},
         &Always,
         &MakeMediaBrowserSubView<DVDMediaBrowserSubView>},
        {7,
         kMediaSourceFileBrowser,
         {Code("Spfb"), 0},
         &Always,
         &MakeMediaBrowserSubView<FileBrowserMBSubView>},
        {8, kMediaSourceSpotlight, {Code("Spsp"), 0}, &Always, &MakeMediaBrowserSubView<SpotlightMBSubView>},
    }};
    return types;
}
