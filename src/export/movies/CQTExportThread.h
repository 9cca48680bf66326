#pragma once

#include "core/types/TFSSpec.h"
#include "export/atoms/DHOverride.h"
#include "media/convert/CVeskoExportThread.h"
#include "platform/AsideFile.h"
#include "platform/media/MovieExportComponent.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CQTExporter;
class VeskoMediaAsset;

// Writes one export file through the movie export component that its exporter configured. It pulls
// pictures and samples by time from the data source, hands them to the component, and finishes the
// file by kind (the 3GPP brand, the PSP thumbnail). The file is written under a temporary name in the
// target's folder and renamed onto the target only when whole: a failed or cancelled export leaves no
// new file and an older target intact, and a target that is the source is refused before anything is
// written. It watches the bytes of its own file: a DV file gets its display form and field order on
// the way.
class CQTExportThread : public DHOverride, public CVeskoExportThread {
public:
    CQTExportThread(CQTExporter* exporter, CMediaConverter* job);
    // Without a job: the caller attaches the data source and names the target.
    CQTExportThread(CQTExporter* exporter, const TMediaSettingsSystem& settings, const TFSSpec& target);
    ~CQTExportThread() override;

    void Initialize() override;
    void Export() override;
    void Finalize() override;

    void DHWriteCallback(uint8_t* data, int32_t size, int64_t offset) override;
    int64_t DHGetHeaderSize() override;

    // The bytes to reserve for the movie header: 16 bytes an index entry per frame and per 1024-sample
    // packet, in whole kilobytes.
    static int64_t GetHeaderSize(int64_t duration90000, int32_t frameRate, int32_t sampleRate);
    // A file branded 'mmp4' becomes a 3GPP release 5 file; others are left alone. 0 or -43.
    static int32_t Fixup3GPFileType(const std::string& path);
    // In whole 12,000-byte DIF sequences: sets the display form and the field order of every VAUX
    // source-control pack; other bytes and sequences of another layout are left alone.
    static void PatchDVFrames(std::span<uint8_t> data, bool wide, bool bottomFieldFirst);
    // The thumbnail file of a PSP movie: its name with ".THM" in place of the extension.
    static std::string ThumbnailPath(const std::string& moviePath);

private:
    // Writes the file aside, finishes it by kind and puts it in place of the target.
    void WriteFile(const std::string& targetPath, const platform::media::ExportComponentSettings& settings);
    // A full disk, said with the volume, the room the export needs and the room there is.
    bool TakesTracksAfterMuxing(const platform::media::ExportComponentSettings& settings) const;
    void AddTracksAfterMuxing(const std::string& path,
                              const platform::media::ExportComponentSettings& settings);
    [[noreturn]] void ThrowDiskFull(const std::string& targetPath) const;
    void PumpMedia(class MovieExportComponentDriver& driver);
    void AddTags(const VeskoMediaAsset& asset, platform::media::ExportComponentSettings& settings) const;
    void AddChaptersAndCaptions(const VeskoMediaAsset& asset,
                                platform::media::ExportComponentSettings& settings) const;
    void KeepThumbnail(int64_t index, std::span<const uint8_t> frame);
    // The JPEG thumbnail written aside for `path`, to be committed after its movie; into `aside`, which
    // stays closed without a picture.
    void WriteThumbnailAside(const std::string& path, platform::AsideFile& aside) const;
    void Report(int64_t done, int64_t total);

    CQTExporter* fQTExporter = nullptr;
    TFSSpec fTarget;
    int64_t fDuration = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fFrameRate = 0;
    int32_t fSampleRate = 0;
    int32_t fChannels = 0;
    bool fUseVideo = false;
    bool fUseAudio = false;
    std::vector<uint8_t> fThumbnail;
    int64_t fThumbnailDistance = -1;
    bool fPatchDV = false;
    bool fWide = false;
    bool fBottomFieldFirst = false;
};
