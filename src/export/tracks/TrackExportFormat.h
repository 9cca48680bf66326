/*
 * Defines the codes that name an export format, and groups the AIFF and WAVE ones for
 * CTrackExporter::CreateExporter, which picks the exporter class by them.
 */
#pragma once

#include "platform/Errors.h"

#include <cstdint>

// The four-character code of a track export: it picks the exporter class and the file's extension.
using TrackExportFormat = uint32_t;

namespace trackformats {

constexpr TrackExportFormat kAIFF = uint32_t(platform::FourCharCode("AIFF"));
constexpr TrackExportFormat kAIFFPreset = uint32_t(platform::FourCharCode("pEdi"));
constexpr TrackExportFormat kWAVE = uint32_t(platform::FourCharCode("WAVE"));
constexpr TrackExportFormat kWAVEPreset = uint32_t(platform::FourCharCode("pWin"));
// The trailing space belongs to the code, which needs four characters.
constexpr TrackExportFormat kAAC = uint32_t(platform::FourCharCode("aac "));
constexpr TrackExportFormat kAACPreset = uint32_t(platform::FourCharCode("pTun"));
constexpr TrackExportFormat kAACPortable = uint32_t(platform::FourCharCode("PSPA"));
constexpr TrackExportFormat kAppleLossless = uint32_t(platform::FourCharCode("alac"));
constexpr TrackExportFormat kFLAC = uint32_t(platform::FourCharCode("flac"));
constexpr TrackExportFormat kOggVorbis = uint32_t(platform::FourCharCode("oggv"));

// The plain code and its preset code lead to the same exporter class, which still receives the
// code itself and can tell them apart.
constexpr bool IsAIFF(TrackExportFormat format)
{
    return format == kAIFF || format == kAIFFPreset;
}
constexpr bool IsWAVE(TrackExportFormat format)
{
    return format == kWAVE || format == kWAVEPreset;
}

}  // namespace trackformats
