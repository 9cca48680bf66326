/*
 * Lays out a Video CD or Super Video CD and supplies its menu segments, slide segments and movie
 * timings. BuildVCD makes the track with the menus and data, then an MPEG track for each movie in
 * list order. When the list has no movie, AddFakeVideoTrack appends a short black one and sets a
 * flag. BuildVCD and MakeMenuSegments read that flag, so it has to be settled before they run;
 * RemoveFakeVideoTrack undoes both.
 */
#include "videodisc/disc/CVideoDisc.h"

#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "authoring/vcd/CCachingConsumer.h"
#include "authoring/vcd/CVideoMenuGenerator.h"
#include "authoring/vcd/CVideoMenuPicture.h"
#include "authoring/vcd/UVCDStills.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "disc/CDataMPEG.h"
#include "disc/CTrack.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/CVCDMediaAssetList.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VCDPictureAssets.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDiscBuilding.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

using namespace videodisc;

namespace {

constexpr float kBlackMovieSeconds = 5.0f;

// The pictures the menu generator makes, in the order it makes them.
class CollectedPictures : public IVCDPictureAssets {
public:
    int32_t GetNumItems() const override { return int32_t(fFiles.size()); }
    // The collector only gathers files, so it has no name, preview or description to offer, and
    // setting an encoded file does nothing.
    TCFString GetAssetListName() const override { return {}; }
    QImage GetPreview(int32_t) const override { return {}; }
    TCFString GetAssetDescription(int32_t, int32_t) const override { return {}; }
    // Items count from 1: item 1 is fFiles[0]. Zero, a negative number or one past the end throws.
    TFSSpec GetSourceFile(int32_t item) const override
    {
        if (item < 1 || item > GetNumItems())
            LException::Throw(kErrParam);
        return fFiles[size_t(item - 1)];
    }
    void SetEncodedVideoSpec(int32_t, const TFSSpec&) override {}
    bool AppendMovieFile(const TFSSpec& file) override
    {
        // A picture that was not written is refused, so whatever Files() lists existed when it was
        // added.
        if (!file.Exists())
            return false;
        fFiles.push_back(file);
        return true;
    }
    const std::vector<TFSSpec>& Files() const { return fFiles; }

private:
    std::vector<TFSSpec> fFiles;
};

}  // namespace

void CVideoDisc::BuildVCD(CProgressIndicator* /*progress*/, std::vector<std::unique_ptr<CTrack>>& tracks)
{
    const bool svcd = VideoFormat() == kVideoFormatSVCD;
    auto* vcd = new CDataVCDWithMenu(svcd, fFakeVideoTrackAdded);
    tracks.push_back(std::make_unique<CXATrack>(vcd));
    vcd->SetDiscName(GetDiscName());
    VeskoMediaAssetList& list = *GetAssets(true);
    for (int32_t i = 1; i <= list.GetNumItems(); ++i) {
        VeskoMediaAsset* asset = list.GetNthAsset(i);
        // Pictures and slideshows get no track of their own.
        if (!asset->IsMovieAsset())
            continue;
        // Encoding must be finished by now. The throw names the movie, and the tracks pushed so
        // far stay in the caller's vector.
        if (asset->GetNumberOfVirtualFiles() < 1)
            LException::Throw(
                kErrParam,
                TCFString("The movie “^0” was not encoded.").PlugParams(asset->GetAssetDescription(1)));
        auto* mpeg = new CDataMPEG();
        tracks.push_back(std::make_unique<CXATrack>(mpeg));
        std::unique_ptr<VirtualFileContents> stream = asset->SetIndVirtualFile(1, nullptr);
        // The stream's own length is preferred; the asset's figure serves only when the stream is
        // of another type and the cast gives null. The length must be read before the stream is
        // moved away below, because `contents` points into it.
        const auto* contents = dynamic_cast<const VirtualAssetFileContents*>(stream.get());
        const int64_t size = contents ? contents->GetLength() : asset->GetFinalByteSize();
        mpeg->UseVirtualFile(std::move(stream), asset->GetAssetDescription(1), size, IsPAL());
    }
    // The switches come from the project's own settings, not from the preferences.
    const CVideoDiscSettings& settings = GetMediaAssetList(true)->GetProjectSettings();
    if (settings.addPhotos)
        AddSlideshowFiles(*vcd->GetBuilder());
    if (settings.addData)
        AddDataContent(vcd->GetBuilder());
}

void CVideoDisc::AddFakeVideoTrack()
{
    VeskoMediaAssetList& list = *GetAssets(true);
    if (list.GetNumberOfMovieItems() != 0 || fFakeVideoTrackAdded)
        return;
    MakeFakeVideoAsset(list);
    // Set only after the asset is in the list. If making it throws, the flag stays false and
    // RemoveFakeVideoTrack will not dispose of an asset of the user's.
    fFakeVideoTrackAdded = true;
}

void CVideoDisc::RemoveFakeVideoTrack()
{
    if (!fFakeVideoTrackAdded)
        return;
    fFakeVideoTrackAdded = false;
    VeskoMediaAssetList& list = *GetAssets(true);
    // The black movie is found by position alone: it was inserted at the end and must still be
    // last. With three slideshows it is item 4, and DisposeAsset(4) removes it. Anything appended
    // in between would be removed in its place.
    if (list.GetNumItems() > 0)
        list.DisposeAsset(list.GetNumItems());
}

void CVideoDisc::MakeFakeVideoAsset(VeskoMediaAssetList& list)
{
    // Without preferences the movie is NTSC; any stored value other than NTSC counts as PAL.
    const bool pal = gPrefs && gPrefs->GetTVFormat() != kTVStandardNTSC;
    const bool svcd = VideoFormat() == kVideoFormatSVCD;
    char name[64] = {};
    // TV system and disc type are both in the name, as in "BlackMovie.PAL.SVCD.mov". The file is
    // kept and reused when it exists, so without them a PAL disc could pick up an NTSC movie.
    std::snprintf(name, sizeof name, "BlackMovie.%s.%s.mov", pal ? "PAL" : "NTSC", svcd ? "SVCD" : "VCD");
    const TFSSpec file = ConvertedItem(TCFString(name, kCFStringEncodingUTF8));
    if (!file.Exists()) {
        const UVideoStills::EStillSettings setting =
            svcd ? (pal ? UVideoStills::kSVCDNormalResPAL : UVideoStills::kSVCDNormalResNTSC)
                 : (pal ? UVideoStills::kVCDNormalResPAL : UVideoStills::kVCDNormalResNTSC);
        // The black page needs only its size; the theme file is the current theme's, as every picture's.
        tVideoMenuMeasurements layout;
        // The order is top, left, bottom, right, so this is 720 wide and 576 or 480 high.
        layout.imageRect = Rect{0, 0, int16_t(pal ? 576 : 480), 720};
        const CVeskoTheme* theme = UVeskoThemes::GetCurrentTheme();
        if (!theme || !theme->GetFile())
            LException::Throw(kErrNilPointer, TCFString("A Video CD of pictures needs a menu theme."));
        CVideoBlackTrackPicture picture(setting, kBlackMovieSeconds, &layout, theme->GetFile());
        picture.StartPicture();
        picture.StopPicture();
        picture.DumpToFileAsQTMovie(file, kBlackMovieSeconds);
    }
    CFileInfo info(file);
    std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
    if (!asset)
        LException::Throw(kErrParam);
    asset->SetAssetDescription(1, TCFString::Res(kVideoDiscStrings, kVideoDiscStrBlackMovie));
    asset->SetAssetDescription(2, TCFString());
    asset->SetAssetDescription(3, TCFString());
    // The list gets the bare pointer, and the unique_ptr lets go only after the insertion has
    // returned. If InsertAsset throws, the asset is still freed here.
    list.InsertAsset(asset.get(), list.GetNumItems() + 1);
    asset.release();
}

// ---- what the Video CD track asks ---------------------------------------------------------------------

const IVCDAssetList& CVideoDisc::GetVCDAssets() const
{
    // Each call builds a new list and destroys the previous one, so a reference from an earlier
    // call must not be used after the next.
    fVCDAssets = std::make_unique<CVCDMediaAssetList>(*GetAssets(true));
    return *fVCDAssets;
}

// Runs in two passes: the generator first makes all the menu pictures as movie files, then each is
// encoded into a segment. The order is kept, so result 0 is "menu1" and belongs to the first
// picture.
std::vector<TFSSpec> CVideoDisc::MakeMenuSegments(const TFSSpec& folder, int32_t stillSetting)
{
    VeskoMediaAssetList& list = *GetAssets(true);
    VCDPictureAssets assets(list);
    CollectedPictures pictures;
    const auto setting = UVideoStills::EStillSettings(stillSetting);
    CVideoMenuGenerator generator(setting);
    generator.GenerateMenus(&assets, folder, pictures, fFakeVideoTrackAdded);
    std::vector<TFSSpec> segments;
    for (size_t i = 0; i < pictures.Files().size(); ++i) {
        // A fresh consumer for each picture keeps the encoded data of one menu out of the next
        // one's segment.
        CCachingConsumer consumer;
        int32_t first = 0, second = 0;
        UVCDStills::EncodePicture(pictures.Files()[i], setting, consumer, first, second);
        const TFSSpec item = ChildOf(folder, TCFString::CFPrintf("menu%d", int32_t(i + 1)));
        segments.push_back(WriteSegmentPlayItem(item, consumer, setting, first, second));
        // The picture movie was only a step on the way to its segment.
        std::error_code ignored;
        // A failed deletion is ignored, since the segment has already been written.
        std::filesystem::remove(pictures.Files()[i].GetPOSIXPath(), ignored);
    }
    return segments;
}

// Returns only the files that exist, in slide order. If the second of three slides has no encoded
// file, the result has two entries, so an index into it is not a slide number. A movie or a null
// item gives an empty list.
std::vector<TFSSpec> CVideoDisc::GetSlideSegments(int32_t asset) const
{
    std::vector<TFSSpec> segments;
    const VeskoMediaAssetList& list = *GetAssets(true);
    VeskoMediaAsset* item = list.GetNthAsset(asset);
    // A picture of its own is a slideshow of that one picture.
    if (item != nullptr && item->IsPictureAsset()) {
        const TFSSpec encoded = item->GetEncodedVideoSpec();
        if (encoded.IsValid() && encoded.Exists())
            segments.push_back(encoded);
        return segments;
    }
    // The cast gives null both for a null item and for an asset of another kind, so one test
    // covers both.
    auto* slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(item);
    if (!slideshow)
        return segments;
    for (int32_t s = 1; s <= slideshow->GetNumberOfItems(); ++s)
        if (VeskoMediaAssetSinglePicture* slide = slideshow->GetNthSlide(s)) {
            const TFSSpec encoded = slide->GetEncodedVideoSpec();
            if (encoded.IsValid() && encoded.Exists())
                segments.push_back(encoded);
        }
    return segments;
}

// On false `timing` is left untouched. True promises the two durations, but the entry list may be
// empty.
bool CVideoDisc::GetMovieTiming(int32_t asset, tMovieTiming& timing) const
{
    const VeskoMediaAssetList& list = *GetAssets(true);
    const VeskoMediaAsset* item = list.GetNthAsset(asset);
    CMediaConverter* converter = item ? item->GetMediaConverter() : nullptr;
    if (!converter)
        return false;
    const CMediaInformation* info = converter->GetMediaInformation();
    if (!info)
        return false;
    timing.videoDuration = info->GetVideoDuration();
    timing.audioDuration = info->GetAudioDuration();
    // The caller may pass a structure that was filled before; without this the entries of two
    // movies would run together.
    timing.entries.clear();
    for (int32_t n = 1; n <= info->GetMediaInformationCount(); ++n) {
        MediaInformationEntry entry;
        // An entry that cannot be read is skipped, so there may be fewer entries than the count
        // says.
        if (info->GetIndMediaInformation(n, entry))
            timing.entries.push_back({entry.mVideoStart, entry.mFirstSector});
    }
    return true;
}
