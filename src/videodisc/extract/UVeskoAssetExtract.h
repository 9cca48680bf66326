#pragma once

// Writing the assets of a video disc project to files instead of a disc: the choice of the assets,
// their file names, the room check, and the conversion of each asset by an exporter. The window
// controller asks the user for the format and the target and shows the progress; everything here runs
// without windows.
//
// Every file is written under a temporary name beside its target and renamed into place only once it
// is whole: a failed or cancelled conversion leaves neither a partial file nor a lost older one. A
// target that is the asset's own source is refused before anything is written.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/media/MovieExport.h"
#include "videodisc/VideoDiscStringLists.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CProgressIndicator;
class VeskoMediaAsset;
class VeskoMediaAssetList;

using AssetPositions = std::vector<int16_t>;

// The messages of extracting, in kVideoDiscFilesList.
constexpr int16_t kExtractProgressTitle = 1;
constexpr int16_t kExtractPromptOne = 2;
constexpr int16_t kExtractPromptSeveral = 3;
constexpr int16_t kExtractNoRoom = 4;
constexpr int16_t kExtractProgressText = 7;
// Entries of this program's own past the numbered ones.
constexpr int16_t kExtractTargetIsSource = 10;
constexpr int16_t kExtractDefaultName = 11;

// Export formats.
constexpr uint32_t kExportFormatMPEG4 = 0x6D703476;  // 'mp4v'
constexpr uint32_t kExportFormatDivX = 0x44697658;   // 'DivX'
constexpr uint32_t kExportFormatPSP = 0x50535020;    // 'PSP '
constexpr uint32_t kExportFormatPSPH = 0x50535048;   // 'PSPH'

// The target is the very file the asset is read from.
constexpr int32_t kErrExtractTargetIsSource = -50;

// Writes one asset to one file. The exporter owns its settings; the extractor hands it the aside name.
class VeskoAssetFileExporter {
public:
    virtual ~VeskoAssetFileExporter() = default;
    virtual uint32_t GetExportFormat() const = 0;
    // The name with the format's extension in place of any it had.
    virtual TCFString GetSuffixedName(const TCFString& name) const = 0;
    // Bytes a second of the file written.
    virtual int64_t GetBytesPerSecond() const = 0;
    // Converts the asset (its time range, its sound) into `target`, reporting `measure` units of progress
    // from `base` on; throws the failure, -128 when the user stopped it.
    virtual void Export(VeskoMediaAsset& asset, const TFSSpec& target, CProgressIndicator* progress,
                        int64_t base, int64_t measure) = 0;
};

// A file of the asset's time range: for 'mp4v' an MP4 (H.264 or MPEG-4 video with AAC sound) or, with
// `avi`, an AVI; for 'DivX' an AVI of MPEG-4 Part 2 video with MP3 sound.
class VeskoMP4Exporter : public VeskoAssetFileExporter {
public:
    explicit VeskoMP4Exporter(int32_t videoBitRate = 0, int32_t audioBitRate = 160000, bool avi = false,
                              uint32_t format = kExportFormatMPEG4);
    uint32_t GetExportFormat() const override;
    TCFString GetSuffixedName(const TCFString& name) const override;
    int64_t GetBytesPerSecond() const override;
    void Export(VeskoMediaAsset& asset, const TFSSpec& target, CProgressIndicator* progress, int64_t base,
                int64_t measure) override;

private:
    int32_t fVideoBitRate = 0;
    int32_t fAudioBitRate = 0;
    bool fAVI = false;
    uint32_t fFormat = kExportFormatMPEG4;
};

// An MPEG-4 transport-stream recording with its streams moved as they are into an MP4 file, or an AVI
// for MPEG-4 Part 2 video when `avi` is asked for.
class VeskoMPEG4RewrapExporter : public VeskoAssetFileExporter {
public:
    explicit VeskoMPEG4RewrapExporter(bool avi) : fAVI(avi) {}
    uint32_t GetExportFormat() const override { return kExportFormatMPEG4; }
    TCFString GetSuffixedName(const TCFString& name) const override;
    int64_t GetBytesPerSecond() const override { return 0; }
    // Throws -50 for an asset that is no MPEG-4 transport stream.
    void Export(VeskoMediaAsset& asset, const TFSSpec& target, CProgressIndicator* progress, int64_t base,
                int64_t measure) override;
    // The container of the recording: AVI only for MPEG-4 Part 2 video and when asked for.
    static bool UsesAVI(const VeskoMediaAsset& asset, bool avi);

private:
    bool fAVI = false;
};

struct UVeskoAssetExtract {
    // The progress of one movie export as the exports report it: `progress` moves from `base` over
    // `measure` units, and a cancel there stops the export, which then answers kErrUserCanceled.
    static platform::media::MovieExportProgress ExportProgress(CProgressIndicator* progress, int64_t base,
                                                               int64_t measure);
    // Positions (1-based) of the assets that can be written to a file: those of `selection` in its
    // order, or every position of the list when `selection` is null. With `mpeg4TSOnly` only MPEG-4
    // transport-stream recordings count. The count, and the positions appended to `positions`.
    static int16_t GetAssetsToExtract(const VeskoMediaAssetList& list, const AssetPositions* selection,
                                      AssetPositions* positions, bool mpeg4TSOnly);
    // Milliseconds of media, a thirtieth more for a transport stream that is rewrapped first.
    static int32_t GetProgressMeasure(const VeskoMediaAsset& asset);
    // The file's length in kilobytes.
    static int32_t GetMPEG4ProgressMeasure(const VeskoMediaAsset& asset);
    static int64_t EstimateBytesNeededForAsset(VeskoMediaAsset& asset, int64_t bytesPerSecond);
    static int64_t EstimateBytesNeededForMPEG4(const VeskoMediaAsset& asset);
    // The base with the name, made unique in its folder.
    static TFSSpec MakeUniqueTargetFSSpec(const TFSSpec& base, const TCFString& name);
    // Description 1, else the source file's name without extension; the exporter's extension; one
    // safe file name. The PSP formats take the player's numbered names in `folder`.
    static TCFString ExtractedAssetName(const VeskoMediaAsset& asset, const VeskoAssetFileExporter& exporter,
                                        const TFSSpec& folder);
    // Throws kErrExtractTargetIsSource when `target` names the asset's file or its sound file.
    static void CheckTargetIsNotSource(const VeskoMediaAsset& asset, const TFSSpec& target);
    // Writes the asset into `target` through a temporary file beside it, replacing an older file only
    // once the new one is whole.
    static void ExtractOne(VeskoMediaAsset& asset, VeskoAssetFileExporter& exporter, const TFSSpec& target,
                           CProgressIndicator* progress, int64_t base);

    // Extracts the assets at `positions` (1-based) of `list`. With one asset the file is `target`
    // itself; with several, each asset gets its own unique name in target's folder. `makeExporter`
    // gives the exporter of each asset. Answers the files written, in order; throws the first failure
    // (files finished before it stay).
    using ExporterFactory = std::function<std::unique_ptr<VeskoAssetFileExporter>(VeskoMediaAsset& asset)>;
    // With `nameEachFile` even a single asset gets its own name beside `target`.
    static std::vector<TFSSpec> ExtractAssets(const VeskoMediaAssetList& list,
                                              const AssetPositions& positions, const TFSSpec& target,
                                              const ExporterFactory& makeExporter,
                                              CProgressIndicator* progress, bool nameEachFile = false);

    // Every asset of the list that can be written becomes a DivX file in a new temporary folder of the
    // converted-items area, which its clean-up removes later. A list without such assets makes no
    // folder and answers nothing.
    static std::vector<TFSSpec> ExtractDivX(const VeskoMediaAssetList& list, CProgressIndicator* progress);
    // The exporter of a DivX disc's files, installed by the DivX feature: the one its rows describe.
    // Without one the files are MPEG-4 AVIs at the encoder's own rate.
    static void SetDivXExporterFactory(ExporterFactory factory);
    // The MPEG-4 recordings at `positions` rewrapped without conversion: one into `target`, several
    // each under its own name in target's folder. -50 for a position that is no such recording.
    static std::vector<TFSSpec> ExportMPEG4(const VeskoMediaAssetList& list, const AssetPositions& positions,
                                            const TFSSpec& target, bool avi, CProgressIndicator* progress);
    // The name the save panel proposes for the first recording.
    static TCFString MPEG4DefaultName(const VeskoMediaAsset& asset, bool avi);
    // A recording rewrapped into the converted-items area before another conversion reads it.
    static TFSSpec ConvertMPEG4TS(CProgressIndicator* progress, int64_t base, int64_t measure,
                                  VeskoMediaAsset& asset, bool avi);
};
