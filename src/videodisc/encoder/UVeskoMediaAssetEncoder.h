#pragma once

#include "authoring/nav/UNavPack.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <cstdint>
#include <vector>

class CBigFile;
class CDVDTitleInfo;
class CMediaInformation;
class CProgressIndicator;
struct FileMediaInfo;
class TMediaSettingsSystem;
class VeskoMediaAsset;
class VeskoMediaAssetList;
class VeskoMediaAssetSlideshow;

// "video format" and "tv format" preference values.
enum EVideoDiscFormat : int32_t {
    kVideoFormatVCD = 1,
    kVideoFormatSVCD = 2,
    kVideoFormatDVD = 3,
    kVideoFormatDivX = 4,
};
enum ETVStandard : int32_t {
    kTVStandardNeither = 0,
    kTVStandardNTSC = 1,
    kTVStandardPAL = 2,
};

// Texts and alerts of the encoder.
constexpr int16_t kEncoderStatusList = 8103;
constexpr int16_t kEncoderStatusReEncoding = 7;  // ^0 the asset
constexpr int16_t kEncoderStatusCopying = 8;     // ^0 the asset
constexpr int16_t kEncoderStatusScanning = 15;   // ^0 the asset
constexpr int16_t kEncoderMessagesList = 8117;
// 8117 holds the disc's other texts at entries 6 and 7: the messages that the AC-3 encoder is missing
// and that sound tracks stay off the disc are kept at 18117.
constexpr int16_t kEncoderNoAC3List = 18117;
constexpr int16_t kEncoderMessageNoAC3 = 6;
constexpr int16_t kEncoderMessageTracksLeftOut = 7;  // ^0 the movie, ^1 sound tracks kept, ^2 those left
constexpr int16_t kEncoderStatusPreparingSound = 62;
constexpr int16_t kEncoderMessageEmptyBoth = 65;
constexpr int16_t kEncoderMessageEmptySlideshows = 66;
constexpr int16_t kEncoderMessageEmptyMusicFolders = 67;
constexpr int16_t kEncoderGeneralList = 204;
constexpr int16_t kEncoderStatusPreparing = 9;
constexpr int16_t kAlertMixedStandards = 651;    // 1 go on, 2 cancel
constexpr int16_t kAlertNTSCSourcesOnPAL = 652;  // 1 switch, 2 keep, 3 cancel
constexpr int16_t kAlertPALSourcesOnNTSC = 653;  // 1 switch, 2 keep, 3 cancel
constexpr int16_t kEncoderProgressDialog = 7209;
// A step failed without a code of its own; the encode stops rather than leave a part off the disc.
constexpr int32_t kErrAssetEncodeFailed = platform::FourCharCode("AEnc");

// Turns a video disc's asset list into disc material: DVD-Video titles with their navigation data and
// a VIDEO_TS folder, Video CD and Super Video CD tracks and stills, or DivX files. Every asset of a DVD
// becomes one title; its stream stays virtual (the disc's writer pulls it from the jobs) except for a
// slideshow, which is written to VTS_nn_1.VOB. Callers: make StPrepareMediaAssets, set the total to
// PrepareAndGetMaxProgress, then EncodeAssets, and repeat once on kRestartEncodingError.
struct UVeskoMediaAssetEncoder {
    // An encode that must be run once more: the asset now re-encodes what could not be passed through.
    static constexpr int32_t kRestartEncodingError = -18768;
    // A VOB file of a title set holds at most this many sectors before the next one starts.
    static constexpr int32_t kMaxVOBSectors = 516096;
    static constexpr int32_t kMaxChapters = 98;
    static constexpr int32_t kSlideProgress = 100;
    static constexpr int64_t kTicksPerMinute = 5400000;

    // By the "video format" preference; -50 outside 1 ... 4. `folder` receives the VIDEO_TS folder of
    // a DVD (or the DivX folder).
    static void EncodeAssets(VeskoMediaAssetList& list, CProgressIndicator* progress, TFSSpec* folder,
                             bool test);
    // The whole encode under the encoder's own progress dialog, with preparation and one retry.
    static void EncodeAssets(VeskoMediaAssetList& list, bool test);

    // Preparation: checks, the standard alerts, a job per piece, space, and the progress total.
    static int32_t PrepareAndGetMaxProgress(VeskoMediaAssetList& list, bool test);
    static int32_t PrepareAndGetMaxProgressDivX(VeskoMediaAssetList& list, bool test);
    static void DoPass0(VeskoMediaAssetList& list, CProgressIndicator* progress, int32_t& counter);

    // DVD-Video.
    static TFSSpec EncodeDVD(VeskoMediaAssetList& list, CProgressIndicator* progress, bool flag);
    static void DoPass1DVD(VeskoMediaAssetList& list, CProgressIndicator* progress, int32_t& counter,
                           const TFSSpec& folder, std::vector<CDVDTitleInfo>& titles);
    static void EncodeSlideshowForDVD(VeskoMediaAssetSlideshow* slideshow, TMediaSettingsSystem* settings,
                                      TFSSpec* vob, CMediaInformation* info, TFSSpec* nvd,
                                      CProgressIndicator* progress, int32_t& counter, TFSSpec* spu);

    // Video CD and Super Video CD.
    static void EncodeVCD(VeskoMediaAssetList& list, CProgressIndicator* progress, bool test, bool flag);
    static void DoPass1VCD(VeskoMediaAssetList& list, CProgressIndicator* progress, int32_t& counter,
                           bool test);
    static void EncodeSlideshowForVCD(VeskoMediaAssetSlideshow* slideshow, CProgressIndicator* progress,
                                      int32_t& counter);

    // DivX.
    static TFSSpec EncodeDivX(VeskoMediaAssetList& list, CProgressIndicator* progress, bool flag);
    // Appends the 1-based positions of the assets that can be exported; answers how many.
    static int32_t GetDivXAssetsToExtract(VeskoMediaAssetList& list, std::vector<int32_t>& positions);

    // Takes over the pass-2 outputs of an earlier run of the asset's job.
    static void CheckEncodedFiles(VeskoMediaAsset* asset);

    // The navigation packs of a table into a new file (replacing one there); nothing for a null table
    // or file; 'nilP' without memory for the table; -50 for navigation data that does not add up.
    static void CreateNVDFile(CMediaInformation* info, TFSSpec* file, const HLInfo* highlights,
                              int32_t highlightCount, int32_t sectorOffset);
    // "VTS_nn_1.VOB" of title n in the folder.
    static TFSSpec GetVobSpec(const TFSSpec& folder, int32_t n);
    // Appends one 2048-byte pack to an open file; nothing for a null file.
    static void MAECallback(UNavPack::Pack pack, CBigFile* file);

    // The standard a source counts as for the standard check, from its media description.
    static ETVStandard ClassifyStandard(const FileMediaInfo& info);
    // Chapter start times relative to the first unit: every `minutes` over `span` ticks, at most 98;
    // with 0, the title's start and each scene marker after it (without markers, every five minutes).
    static std::vector<int64_t> ComputeChapterTimes(int32_t minutes, int64_t span,
                                                    const std::vector<int64_t>& markers);
    // Gives the units their cell numbers at the chapter times (VOB 1).
    static void AssignChapterCells(CMediaInformation& info, const std::vector<int64_t>& chapterTimes);
    // Where the units of one piece go among a title's VOB files: the piece's share of each file it
    // touches, in order. `fileSectors` holds the sectors already in the current file and is advanced;
    // a file closes after the unit that takes it past kMaxVOBSectors, unless that unit is the last.
    struct VobPart {
        int64_t bytes = 0;
        bool startsHere = false;
        bool endsHere = false;
        bool closesFile = false;  // the next part goes into a new file
    };
    static std::vector<VobPart> PlanVobParts(const CMediaInformation& info, int64_t& fileSectors);
    // Still time of a title's chapters: seconds, at most 255.
    static uint32_t ClampStillTime(int32_t seconds);
};
