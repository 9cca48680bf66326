/*
 * Answers questions about export formats from one constant table and keeps two user choices, the
 * iPod resolution and the encoder switch. Looking up a format's line or extension goes through
 * FindFormatEntry, whose answer for the iPod formats depends on the current resolution, so the
 * same format can give another line after SetIPodResolution. Availability is not in the table but
 * asked of the exporters. The resolution lives in the preferences when they exist and otherwise in
 * an atomic variable.
 */
#include "export/movies/VeskoExportSettings.h"

#include "core/prefs/CVeskoPrefs.h"
#include "export/ExportTexts.h"
#include "export/divx/CDivXExporter.h"
#include "export/movies/CQTExporter.h"
#include "platform/Errors.h"

#include <array>
#include <atomic>
#include <cmath>

namespace {

using platform::FourCharCode;

// The array type admits just four characters and the terminator, so a shorter code must be padded
// with spaces, as "aac " is; a wrong length does not compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(FourCharCode(text));
}

// Without the application's preferences (tools, tests) the choice lives for the run.
std::atomic<int32_t> sIPodResolution{0};
// Kept in memory only, so each run starts with it off.
std::atomic<bool> sUseMCCompressor{false};

// The order is the menu's order, and the first line also lends its extension to unknown formats.
// "iPod" and "iPdM" have two lines each, told apart by the last column. The array size must follow
// the number of lines: too few would leave zeroed lines at the end, which read as separators.
constexpr std::array<VeskoExportFormatEntry, 30> kExportFormats = {{
    {74, Code("ApTV"), Code("M4VH"), ".m4v", false, false, 0},
    {75, Code("iPhn"), Code("M4VP"), ".m4v", false, true, 0},
    {54, Code("iPod"), Code("M4V "), ".m4v", false, true, 1},
    {69, Code("iPod"), Code("M4V "), ".m4v", false, true, 2},
    {57, Code("iPdM"), Code("mpg4"), ".m4v", false, true, 1},
    {70, Code("iPdM"), Code("mpg4"), ".m4v", false, true, 2},
    {39, Code("PSP "), Code("mpg4"), ".MP4", false, true, 0},
    {40, Code("ITun"), Code("MooV"), ".m4a", false, true, 0},
    {51, Code("PSPA"), Code("MooV"), ".mp4", false, true, 0},
    {0, 0, 0, "", false, false, 0},
    {58, 0, 0, "", false, false, 0},
    {1, Code("dvc!"), Code("dvc!"), ".dv", true, false, 0},
    {9, Code("Dvc+"), Code("dvc!"), ".dv", true, false, 0},
    {10, Code("HD72"), Code("MooV"), ".mov", true, false, 0},
    {11, Code("HD18"), Code("MooV"), ".mov", true, false, 0},
    {12, Code("MooV"), Code("MooV"), ".mov", true, false, 0},
    {13, Code("mpg4"), Code("mpg4"), ".mp4", true, false, 0},
    {27, Code("h264"), Code("mpg4"), ".mp4", true, false, 0},
    {14, Code("3gpp"), Code("3gpp"), ".3gp", true, false, 0},
    {2, Code("DivX"), Code("VfW "), ".divx", true, false, 0},
    {67, Code("ASF_"), Code("ASF_"), ".wmv", true, false, 0},
    {68, Code("WINM"), Code("WINM"), ".wmv", true, false, 0},
    {0, 0, 0, "", false, false, 0},
    {59, 0, 0, "", false, false, 0},
    {36, Code("aac "), Code("MooV"), ".m4a", true, false, 0},
    {38, Code("alac"), Code("MooV"), ".m4a", true, false, 0},
    {3, Code("oggv"), 0, ".ogg", true, false, 0},
    {37, Code("flac"), 0, ".flac", true, false, 0},
    {34, Code("AIFF"), 0, ".aif", true, false, 0},
    {35, Code("WAVE"), 0, ".wav", true, false, 0},
}};

bool IsIPodFormat(VeskoExportFormat format)
{
    return format == Code("iPod") || format == Code("iPdM");
}

int32_t RoundToInt(double value)
{
    // Halves round away from zero: 2.5 gives 3.
    return int32_t(std::lround(value));
}

}  // namespace

std::span<const VeskoExportFormatEntry> VeskoExportSettings::GetFormatTable()
{
    return kExportFormats;
}

int32_t VeskoExportSettings::FindFormatEntry(VeskoExportFormat format)
{
    // Headings and separators carry format 0 and would otherwise be found as a match.
    if (format == 0)
        return -1;
    // Resolution 0 looks for subtype 1, any other for 2. With resolution 1, "iPod" skips the line
    // at index 2 and returns 3.
    const int32_t subtype = GetIPodResolution() == 0 ? 1 : 2;
    for (size_t i = 0; i < kExportFormats.size(); ++i) {
        const VeskoExportFormatEntry& entry = kExportFormats[i];
        if (entry.format == format && (!IsIPodFormat(format) || entry.iPodSubType == subtype))
            return int32_t(i);
    }
    return -1;
}

bool VeskoExportSettings::IsFormatAvailable(VeskoExportFormat format, TCFString* reason)
{
    // For the formats this exporter handles its answer is final, and it fills in the reason
    // itself.
    if (CQTExporter::HandlesFormat(format))
        return CQTExporter::ExporterAvailable(format, reason);
    // The sound-file formats are written by the program itself.
    if (format == Code("oggv") || format == Code("flac") || format == Code("AIFF") || format == Code("WAVE"))
        return true;
    // DivX files need the codec library's MPEG-4 video and MP3 sound encoders, which a build may lack.
    if (format == Code("DivX") && !CDivXExporter::DivXAvailable()) {
        if (reason)
            *reason = CDivXExporter::NotAvailableText();
        return false;
    }
    if (CVeskoExporter::HasMaker(format))
        return true;
    if (reason)
        *reason = TCFString(exporttexts::kList, exporttexts::kCannotWrite);
    return false;
}

bool VeskoExportSettings::IsPSPFormat(VeskoExportFormat format)
{
    return format == Code("PSP ") || format == Code("PSPH");
}

TCFString VeskoExportSettings::GetExtensionForFormat(VeskoExportFormat format)
{
    const int32_t entry = FindFormatEntry(format);
    // The -1 of an unknown format has to become 0 before the cast, which would turn it into a huge
    // index.
    return TCFString(kExportFormats[size_t(entry < 0 ? 0 : entry)].extension);
}

double VeskoExportSettings::GetDefaultDimensions(const VeskoSourceInfo& source, int32_t maxWidth,
                                                 int32_t maxHeight, int32_t* width, int32_t* height)
{
    const double r = source.pixelRatio > 0 ? source.pixelRatio : 1.0;
    // A source 720x576 with pixel ratio 0.9375 has the aspect 1.25 / 0.9375 = 1.3333. A source
    // without height counts as 4:3, which avoids a division by zero, but its size still comes out
    // as 0 by 0.
    const double aspect = source.height > 0 ? double(source.width) / source.height / r : 4.0 / 3.0;
    int32_t w = RoundToInt(source.height * aspect);
    int32_t h = source.height;
    // The picture is not made wider than the source; the height shrinks instead. In the example
    // 576 lines would need 768 pixels, so the size becomes 720x540.
    if (w > source.width) {
        h = RoundToInt(source.width / aspect);
        w = source.width;
    }
    if (maxWidth != 0 && maxWidth < w) {
        w = maxWidth;
        h = RoundToInt(maxWidth / aspect);
    }
    // Tested after the width limit, on the height that limit left. As this step only shrinks the
    // picture, the width limit still holds. Limits of 320 and 200 turn 720x540 into 320x240 and
    // then 267x200.
    if (maxHeight != 0 && maxHeight < h) {
        h = maxHeight;
        w = RoundToInt(maxHeight * aspect);
    }
    // Clearing the lowest bit rounds down to an even number: 267 becomes 266. The returned aspect
    // stays that of the source, not of the rounded size.
    if (width)
        *width = w & ~1;
    if (height)
        *height = h & ~1;
    return aspect;
}

int32_t VeskoExportSettings::GetIPodResolution()
{
    if (gPrefs)
        return gPrefs->GetIPodExportResolution();
    return sIPodResolution;
}

void VeskoExportSettings::SetIPodResolution(int32_t resolution)
{
    const int32_t value = resolution != 0 ? 1 : 0;
    if (gPrefs)
        gPrefs->SetIPodExportResolution(value);
    // Stored here even when the preferences took it, so the getter finds the same choice if gPrefs
    // is null later.
    sIPodResolution = value;
}

void VeskoExportSettings::SetIPodSubType(int32_t subtype)
{
    if (subtype == 1)
        SetIPodResolution(0);
    else if (subtype == 2)
        SetIPodResolution(1);
}

bool VeskoExportSettings::IsTurboAvailable(bool requireDevice)
{
    (void)requireDevice;
    return false;
}

void VeskoExportSettings::SetUseMCCompressor(bool use)
{
    sUseMCCompressor = use;
}

bool VeskoExportSettings::GetUseMCCompressor()
{
    // Can be false right after the switch was set to true, when no H.264 encoder is present.
    return sUseMCCompressor && CQTExporter::H264Available();
}
