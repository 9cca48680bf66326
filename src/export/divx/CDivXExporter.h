#pragma once

// The DivX file exporter: one video-disc asset encoded into an AVI file of MPEG-4 Part 2 video tagged
// 'DX50' with MP3 sound, made by the codec library's own encoders. Besides exporting it answers what
// an asset will become without exporting: the settings of a profile, the summary line of a DivX
// disc's cell and the estimated size.
//
// It is also the exporter of the format 'DivX': the conversion job decodes the asset and its thread
// (CDivXExportThread) writes the file, as for the movie formats.
//
// The closed encoder's own settings dialog has no counterpart here; asking for it answers "not
// available" with a message, and the profile chooser of the video disc window stands for it.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "export/divx/DivXUtils.h"
#include "media/convert/CVeskoExporter.h"
#include "platform/media/MovieExport.h"
#include "platform/media/MovieExportComponent.h"
#include "videodisc/VeskoMediaAsset.h"

#include <cstdint>
#include <functional>
#include <string>

// What the summary query tells of an asset.
struct DivXSummaryInfo {
    TCFString text;
    int64_t duration = 0;  // 90 kHz
    int64_t size = 0;      // bytes
    int32_t profile = -1;  // -1 when there is none
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;  // 16.16
    bool willEncode = true;
    bool sourceIsDivX = false;
};

// The target's streams as the export panel shows them.
struct DivXDestInfo {
    uint32_t videoCodec = DivXUtils::kCodecTag;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 32;
    int32_t spatialQuality = 768;
    int32_t temporalQuality = 768;
    int32_t frameRate = 0;  // 16.16
    int32_t videoDataRate = 0;
    uint32_t audioFormat = 0;  // '.mp3', or 0 without sound
    int32_t audioChannels = 0;
    int32_t audioSampleRate = 0;
    int32_t audioDataRate = 0;
};

class CDivXExporter : public CVeskoExporter {
public:
    static constexpr uint32_t kFormat = 0x44697658;     // 'DivX'
    static constexpr uint32_t kMP3Format = 0x2E6D7033;  // '.mp3'
    // The longest target path the export takes, in bytes of UTF-8.
    static constexpr size_t kLongestPath = 1023;

    // Throws -50 with a message when the encoders are missing or the asset has no picture; stored
    // settings of another size or that make no sense are passed over for the source's defaults.
    CDivXExporter(const VeskoMediaAsset& asset, const DivXSettings* settings);

    // Makes the factory build this class for the format 'DivX'.
    static void Register();

    // Whether the codec library has the encoders DivX files need.
    static bool DivXAvailable();
    // What the export panel says of the format when DivXAvailable() is false.
    static const TCFString& NotAvailableText();

    // The settings as the asset keeps them.
    DivXSettings CopySettings() const override;
    DivXDestInfo GetDestInfo() const;
    void GetDestInfo(VeskoDestInfo& info) override;
    // The closed encoder's dialog: not available. Stores the answer in `result` when given; false.
    bool EditSettings(int32_t* result) override;
    bool IsUsingVideo() const override { return true; }
    bool IsUsingAudio() const override { return fOutput.audio; }
    double GetDisplayAspectRatio() const override { return fDisplayAspect; }
    bool IsMultiPass() const override { return true; }
    int64_t GetDuration() const override { return fDuration; }
    uint32_t HashSettings() const { return DivXUtils::HashSettings(fOutput); }
    // The hash as eight hex digits and ".divx".
    TCFString GetCacheExtension() const override { return DivXUtils::CacheExtension(fOutput); }
    CVeskoExportThread* CreateExportThread(CMediaConverter* job) override;
    // Pictures at the output size and 16-bit sound at the output rate.
    std::unique_ptr<TMediaSettingsSystem> CreateMediaSettings() override;
    // What the export component is handed: an AVI of 'DX50' video and MP3 sound at the settings'
    // sizes and rates, fed 4:2:0 pictures and 16-bit samples as the decoding target delivers them.
    platform::media::ExportComponentSettings
    GetComponentSettings(const TMediaSettingsSystem& delivered) const;
    // Refuses (throws, with a message) a target path longer than kLongestPath bytes and one that is
    // one of the asset's files.
    void CheckTarget(const std::string& path) const;
    const VeskoMediaAsset& GetAsset() const { return fAsset; }
    const DivXOutputSettings& GetOutputSettings() const { return fOutput; }
    const DivXSource& GetSource() const { return fSource; }

    // Encodes the asset into `target`. The file is written aside in its folder and put in place only
    // when whole, so a failed or cancelled export leaves an older file as it was. Refuses (throws, with
    // a message) a target that is one of the asset's files and a path longer than kLongestPath bytes.
    // `progress` gets the share done and answers false to cancel (thrown as -128).
    void Export(const TFSSpec& target, const std::function<bool(double)>& progress) const;
    // Encodes into `place`, a file its caller holds aside and puts in place itself.
    void ExportInto(const TFSSpec& place, const std::function<bool(double)>& progress) const;

    // A profile's settings for the asset: 'nilP' for none, -50 for an asset without a picture or a
    // profile outside 0 to 4.
    static DivXSettings CreateDefaultSettingsForProfile(const VeskoMediaAsset* asset, int32_t profile);
    static TCFString GetProfileString(int32_t profile) { return DivXUtils::GetProfileString(profile); }
    static void GetDivXSummaryInfo(const VeskoMediaAsset& asset, DivXSummaryInfo& info);
    static TCFString GetSummaryText(const VeskoMediaAsset& asset);
    static int64_t GetEstimatedSize(const VeskoMediaAsset& asset);
    // Makes a DivX disc's rows, its estimate and its files this exporter's: each row's summary and size
    // are those of the file the disc then holds.
    static void InstallForDivXDiscs();

    // The facts of an asset's files that the rules read; -50 when it has no picture.
    static int32_t SourceOf(const VeskoMediaAsset& asset, DivXSource& source);

    // What an encode of the asset reads, copied out of it: the files and the export's settings.
    struct EncodeInputs {
        std::string videoPath;
        std::string soundPath;
        platform::media::MovieExportSettings settings;
    };
    EncodeInputs GetEncodeInputs() const;

private:
    int32_t Encode(const std::string& path, const std::function<bool(double)>& progress) const;
    const VeskoMediaAsset& fAsset;
    DivXSource fSource;
    DivXOutputSettings fOutput;
    double fDisplayAspect = 4.0 / 3.0;
    int64_t fDuration = 0;
};
