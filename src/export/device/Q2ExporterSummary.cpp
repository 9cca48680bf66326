// What a device export will make: the output's codecs, picture and sound, and the estimates of its
// length, size and data rate.
#include "core/LException.h"
#include "core/types/Formatting.h"
#include "export/ExportTexts.h"
#include "export/device/Q2Exporter.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/UQTUtilsMovies.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/probe/UQTUtilsNames.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetVideo.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The panel's texts that the summary shares: the word for no codec, the length lines and the starts
// of the video and sound lines.
constexpr int16_t kNoCodec = 4;
constexpr int16_t kLengthAndSize = 5;
constexpr int16_t kLengthOnly = 6;
constexpr int16_t kVideoLine = 7;
constexpr int16_t kAudioLine = 8;
constexpr int16_t kSoundStrings = 8123;
constexpr int16_t kHertz = 4;
constexpr int16_t kOneTitle = 26;
constexpr int16_t kTitles = 25;

// One minute in ticks of 1/90000 second. With the default rate, in bits a second, it makes an
// estimate of 7500000 bytes.
constexpr int64_t kDefaultDuration = 60 * 90000;
constexpr int64_t kDummySeconds = 3600;
constexpr int32_t kDefaultRate = 1000000;

// Ticks become seconds, then bits, then bytes, rounded to the nearest. Working in double keeps the
// product of a long duration and a high rate from overflowing.
int64_t SizeOf(int64_t duration, int32_t rate)
{
    return int64_t(std::llround(double(duration) / 90000.0 * double(rate) * 0.125));
}

}  // namespace

// Stands in for an item when a summary is wanted without one. It is made once and kept for the
// life of the program, so callers must not delete it. A failure gives null and is not remembered:
// the next call tries again.
VeskoMediaAsset* Q2Exporter::GetDummyAsset()
{
    static std::unique_ptr<CFileInfo> info;
    static std::unique_ptr<VeskoMediaAsset> asset;
    if (asset)
        return asset.get();
    const TFSSpec file = UMediaConvertedItems::GetItemSpec(TCFString("DummyAsset.mov"), 0);
    if (!file.IsValid())
        return nullptr;
    // A movie left by an earlier call or run is used again; just a missing one is made, one hour
    // of black.
    if (!file.Exists()) {
        QImage black(640, 480, QImage::Format_RGB32);
        black.fill(Qt::black);
        // Success is believed only if the file is really there.
        if (UQTUtilsMovies::SaveGWorldAsMovieFile(black, file, kDummySeconds * 90000) != kNoErr ||
            !file.Exists())
            return nullptr;
    }
    try {
        info = std::make_unique<CFileInfo>(file);
        // The static pointer is set only after the set-up has succeeded. If that throws, it stays
        // null and no half-made asset is handed out later.
        auto made = std::make_unique<VeskoMediaAssetVideo>();
        made->InitializeWithFileInfo(*info);
        asset = std::move(made);
    } catch (const LException&) {
        return nullptr;
    }
    return asset.get();
}

// The chosen range counts if it has a length; otherwise the item runs from its start to the end of
// the file. With start 900000, end 0 and a file of 5400000 ticks the result is 4500000.
int64_t Q2Exporter::AssetDuration(VeskoMediaAsset& asset)
{
    const int64_t start = asset.GetStartTime90000();
    const int64_t end = asset.GetEndTime90000();
    if (end > start)
        return end - start;
    const CFileInfo* file = asset.GetFileInfo();
    return (file ? file->GetDuration() : 0) - start;
}

// Estimates one item, or the dummy if asset is null. The results are assigned, not added to. They
// are given defaults first, so they hold usable values even when this throws for want of a file
// description.
void Q2Exporter::FillDstInfoForSummary(VeskoMediaAsset* asset, VeskoDestInfo& dest, int64_t& duration,
                                       int64_t& size, int32_t& rate) const
{
    dest = VeskoDestInfo();
    duration = kDefaultDuration;
    rate = kDefaultRate;
    size = SizeOf(duration, rate);
    if (!asset)
        asset = GetDummyAsset();
    if (!asset || !asset->GetFileInfo())
        LException::Throw(kErrNilPointer);
    duration = AssetDuration(*asset);
    size = SizeOf(duration, rate);
    // An item for which no exporter can be made still gets a summary, so this error goes no
    // further.
    try {
        const std::unique_ptr<CVeskoExporter> exporter = CreateExporter(asset);
        if (exporter)
            exporter->GetDestInfo(dest);
    } catch (const LException&) {
        // Without an exporter the estimate keeps the default rate.
    }
    const int64_t total = int64_t(dest.videoDataRate) + int64_t(dest.audioDataRate);
    // Rates of 1500000 and 128000 give 1628000 bits a second, and so 12210000 bytes for a minute.
    // Without known rates the default estimate stands. The sum is made in 64 bits and capped to
    // fit rate.
    if (total >= 1) {
        rate = int32_t(std::min<int64_t>(total, INT32_MAX));
        size = SizeOf(duration, rate);
    }
}

// Gives two lines, video and then audio, with no line break at the end; the list's summary adds
// its own. The estimates are passed back as FillDstInfoForSummary made them.
TCFString Q2Exporter::GetSummaryForAsset(VeskoMediaAsset* asset, int64_t& duration, int64_t& size,
                                         int32_t& rate) const
{
    VeskoDestInfo dest;
    FillDstInfoForSummary(asset, dest, duration, size, rate);
    TCFString video;
    // Codec 0 means no video in the output, so the picture size and frame rate are left out too.
    if (dest.videoCodec == 0) {
        video = TCFString(exporttexts::kList, kNoCodec);
    } else {
        video = UQTUtilsNames::GetVideoCodecName(dest.videoCodec);
        if (dest.width > 0 && dest.height > 0)
            video += TCFString(", ") + TCFString::CFPrintf("%d x %d", int(dest.width), int(dest.height));
        if (dest.frameRate > 0) {
            // The frame rate is fixed point with 16 bits of fraction. 1638400 is 25 exactly and
            // prints as "25 fps"; 1964114 has a fraction and prints as "29.97 fps".
            if ((dest.frameRate & 0xFFFF) != 0)
                video += TCFString(", ") + TCFString::CFPrintf("%.2f fps", double(dest.frameRate) / 65536.0);
            else
                video += TCFString(", ") + TCFString::CFPrintf("%d fps", int(dest.frameRate >> 16));
        }
    }
    TCFString audio;
    if (dest.audioFormat == 0) {
        audio = TCFString(exporttexts::kList, kNoCodec);
    } else {
        audio =
            UQTUtilsNames::GetAudioCodecName(dest.audioFormat) + TCFString(", ") +
            UQTUtilsNames::GetNumChannelsDescription(int16_t(dest.channels & 0xFFFF)) + TCFString(", ") +
            TCFString(kSoundStrings, kHertz).PlugParams(TCFString::CFPrintf("%ld", long(dest.sampleRate)));
    }
    return TCFString(exporttexts::kList, kVideoLine) + video + TCFString("\n") +
           TCFString(exporttexts::kList, kAudioLine) + audio;
}

// The codec lines describe the first item alone, while the durations and sizes of all items are
// added up. An empty list gives empty text and zeros.
TCFString Q2Exporter::GetSummaryForAssetList(VeskoMediaAssetList& list, bool withCount, int64_t& duration,
                                             int64_t& size) const
{
    duration = 0;
    size = 0;
    const int32_t count = list.GetNumItems();
    if (count <= 0)
        return TCFString();
    TCFString text;
    int32_t rate = 0;
    for (int32_t position = 1; position <= count; ++position) {
        // Set anew for each item because the methods below overwrite them; the sums are kept
        // apart.
        int64_t oneDuration = 0;
        int64_t oneSize = 0;
        VeskoMediaAsset* asset = list.GetNthAsset(position);
        if (position == 1) {
            text = GetSummaryForAsset(asset, oneDuration, oneSize, rate) + TCFString("\n");
        } else {
            VeskoDestInfo dest;
            FillDstInfoForSummary(asset, dest, oneDuration, oneSize, rate);
        }
        duration += oneDuration;
        size += oneSize;
    }
    if (withCount)
        text += TCFString::CFPrintf("%ld", long(count)) + TCFString(" ") +
                TCFString(q2::kNamesList, count < 2 ? kOneTitle : kTitles) + TCFString(", ");
    return text + BuildEstimationString(duration, size, rate);
}

// Parts of a second are dropped. 3725 seconds read 1:02:05, while 125 seconds, being under an
// hour, read 02:05.
TCFString Q2Exporter::BuildEstimationString(int64_t duration, int64_t size, int32_t rate)
{
    const int64_t seconds = duration / 90000;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds / 60) % 60;
    const TCFString length =
        hours > 0 ? TCFString::CFPrintf("%d:%02d:%02d", int(hours), int(minutes), int(seconds % 60))
                  : TCFString::CFPrintf("%02d:%02d", int(minutes), int(seconds % 60));
    // Without a size the line gives the length alone, with no rate either.
    if (size == 0)
        return TCFString(exporttexts::kList, kLengthOnly).PlugParams(length);
    // The rate is in bits a second; the line says how many bytes a second the file takes.
    return TCFString(exporttexts::kList, kLengthAndSize)
        .PlugParams(length, BytesToSmartMBString(size, true), BytesToSmartMBString(int64_t(rate) / 8, true));
}

// Compares the items by address with those seen last. Both lists are sorted, so a new order alone
// is no change. The new state is stored at once, so asking again about the same list gives false.
bool Q2Exporter::HasAssetListChanged(VeskoMediaAssetList& list)
{
    std::vector<const VeskoMediaAsset*> assets;
    for (int32_t position = 1; position <= list.GetNumItems(); ++position)
        if (const VeskoMediaAsset* asset = list.GetNthAsset(position))
            assets.push_back(asset);
    std::sort(assets.begin(), assets.end());
    if (assets == fLastAssets)
        return false;
    fLastAssets = std::move(assets);
    return true;
}

// Tells whether the stored summary is out of date, and in doing so records the present state as
// seen. A caller that gets true must rebuild the summary, as the next call will not report the
// same change again.
bool Q2Exporter::NeedsSummaryRefresh(int32_t source, bool contentChanged)
{
    const uint32_t hash = GetSettingsHash(fCustomSettings);
    bool settingsChanged = false;
    if (fSelectedPreset != fLastPreset || hash != fLastHash) {
        fLastPreset = fSelectedPreset;
        fLastHash = hash;
        settingsChanged = true;
    }
    // Has to come before the next line, which would make the two sources equal.
    const bool refresh = source != fLastSource || contentChanged || settingsChanged;
    fLastSource = source;
    return refresh;
}

TCFString Q2Exporter::GetCachedSummaryForAssetList(VeskoMediaAssetList& list, bool withCount,
                                                   int64_t& duration, int64_t& size)
{
    // The same number that the summary of a document uses for its asset list. Both paths share
    // fLastSource, so different numbers would force a rebuild whenever they alternate.
    constexpr int32_t kAssetListSource = 2;
    // The list is compared before the call, whatever the settings say, so its last seen state is
    // kept up to date even when the settings alone would ask for a refresh.
    if (NeedsSummaryRefresh(kAssetListSource, HasAssetListChanged(list))) {
        fSummary = GetSummaryForAssetList(list, withCount, fSummaryDuration, fSummarySize);
    }
    // Taken from the stored values, so the caller gets them also when nothing was rebuilt.
    duration = fSummaryDuration;
    size = fSummarySize;
    return fSummary;
}
