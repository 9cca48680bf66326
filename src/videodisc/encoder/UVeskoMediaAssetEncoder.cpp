/*
 * Helpers without state of their own: they tell a source's television standard from its frame size
 * and rate, work out chapter times, number a title's units by them, and name and write VOB output.
 * The chapter times come out ascending and without duplicates, starting at 0, which suits the
 * numbering step because it walks units and times forward together in a single pass.
 */
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include "core/types/CBigFile.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/CMediaInformation.h"

#include <algorithm>
#include <cstdio>

namespace {

bool Within(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

}  // namespace

ETVStandard UVeskoMediaAssetEncoder::ClassifyStandard(const FileMediaInfo& info)
{
    const int32_t height = info.mVideo.mHeight;
    const int32_t width = info.mVideo.mWidth;
    // 16.16 fixed point to thousandths, rounded.
    const int32_t rate = int32_t((int64_t(info.mVideo.mFrameRate) * 1000 + 32768) >> 16);
    // These sizes go by height alone and need an exact rate after rounding: 29.97 frames a second
    // is stored as 1964114 and comes out as 29970.
    if (height == 240 || height == 480) {
        for (int32_t ntsc : {23976, 24000, 29970, 30000, 59940, 60000})
            if (rate == ntsc)
                return kTVStandardNTSC;
        return kTVStandardNeither;
    }
    if (height == 288 || height == 576)
        return rate == 25000 || rate == 50000 ? kTVStandardPAL : kTVStandardNeither;
    const bool highDefinition =
        (height == 720 && width == 1280) || ((height == 1080 || height == 1088) && width == 1920);
    if (!highDefinition)
        return kTVStandardNeither;
    // High definition accepts ranges instead, with gaps between them: 24 frames a second gives
    // 24000, below 24010, and counts as neither, though at height 480 it is NTSC.
    if (Within(rate, 29000, 30000) || Within(rate, 59900, 60000))
        return kTVStandardNTSC;
    if (Within(rate, 24010, 26000) || Within(rate, 49000, 51000))
        return kTVStandardPAL;
    return kTVStandardNeither;
}

std::vector<int64_t> UVeskoMediaAssetEncoder::ComputeChapterTimes(int32_t minutes, int64_t span,
                                                                  const std::vector<int64_t>& markers)
{
    std::vector<int64_t> times;
    if (minutes < 0)
        return times;
    if (minutes == 0 && !markers.empty()) {
        // The first chapter always starts the title, whether or not a mark sits there; every mark
        // after it starts one more, in time order.
        times.push_back(0);
        // Marks at 0 or before are covered by the first chapter, and a span of 0 or less sets no
        // upper limit. With span 1000, marks 500, 0, 200, 500 and 1000 give chapters 0, 200 and
        // 500.
        std::vector<int64_t> later;
        for (int64_t marker : markers)
            if (marker > 0 && (span <= 0 || marker < span))
                later.push_back(marker);
        std::sort(later.begin(), later.end());
        later.erase(std::unique(later.begin(), later.end()), later.end());
        for (int64_t marker : later) {
            if (int32_t(times.size()) >= kMaxChapters)
                break;
            times.push_back(marker);
        }
        return times;
    }
    if (minutes == 0)
        minutes = 5;
    // Rounds up so that a short rest gets its own chapter: 12 minutes at a 5-minute step start
    // chapters at 0, 5 and 10. An unknown span gives the one at 0.
    const int64_t step = int64_t(minutes) * kTicksPerMinute;
    const int64_t count = std::min<int64_t>(span > 0 ? (span + step - 1) / step : 1, kMaxChapters);
    for (int64_t n = 0; n < count; ++n)
        times.push_back(n * step);
    return times;
}

void UVeskoMediaAssetEncoder::AssignChapterCells(CMediaInformation& info,
                                                 const std::vector<int64_t>& chapterTimes)
{
    MediaInformationEntry first;
    if (!info.GetIndMediaInformation(1, first))
        return;
    int32_t cell = 0;
    size_t next = 0;
    for (int32_t n = 1; n <= info.GetMediaInformationCount(); ++n) {
        MediaInformationEntry entry;
        info.GetIndMediaInformation(n, entry);
        // Marks closer together than one unit make one chapter, not a lag of every later one.
        const int64_t at = entry.mVideoStart - first.mVideoStart;
        // Times 0, 100, 150, 400 with units starting at 0, 200, 450 give cells 1, 2, 3: the unit
        // at 200 uses up both 100 and 150.
        if (next < chapterTimes.size() && at >= chapterTimes[next]) {
            ++cell;
            while (next < chapterTimes.size() && at >= chapterTimes[next])
                ++next;
        }
        // The high half holds VOB 1, the low half the cell, so cell 3 is stored as 65539. Units
        // before the first chapter time, or with no times at all, get cell 1.
        entry.mNavWork = (1 << 16) | std::max(cell, 1);
        info.SetIndMediaInformation(n, entry);
    }
}

uint32_t UVeskoMediaAssetEncoder::ClampStillTime(int32_t seconds)
{
    // Negative seconds become 0 before the cast, which would otherwise turn them into huge values.
    return uint32_t(std::clamp(seconds, 0, 255));
}

TFSSpec UVeskoMediaAssetEncoder::GetVobSpec(const TFSSpec& folder, int32_t n)
{
    // Title 3 gives VTS_03_1.VOB; the buffer has room for any 32-bit number.
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", n);
    return TFSSpec::FromPOSIXPath(folder.GetPOSIXPath() + "/" + name);
}

void UVeskoMediaAssetEncoder::MAECallback(UNavPack::Pack pack, CBigFile* file)
{
    if (file != nullptr)
        file->WriteSome(pack.data(), int32_t(pack.size()));
}
