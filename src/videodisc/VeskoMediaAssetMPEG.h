#pragma once

#include "media/convert/probe/CMediaReader.h"
#include "videodisc/VeskoMediaAssetMovie.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// Alert 636: a video-only stream without a sound file beside it. Button 1 chooses a sound file, 2 goes
// on without sound.
constexpr int16_t kAlertNoAudioForVideo = 636;
constexpr int16_t kAlertNoAudioChooseFile = 1;
constexpr int16_t kAlertNoAudioContinue = 2;
constexpr int16_t kChooseAudioFilePrompt = 4261;
// Message 18 of list 8117: the chosen file has no sound; ^0 its name.
constexpr int16_t kChosenFileHasNoAudioList = 8117;
constexpr int16_t kChosenFileHasNoAudioIndex = 18;
// Message 4 of list 8118: not enough room to convert a recording before encoding.
constexpr int16_t kConvertRoomList = 8118;
constexpr int16_t kConvertRoomIndex = 4;

// The scene-marker text an authoring tool writes into a stream's user data.
inline constexpr char kDVDSPMarkerTag[] = "DVDSP_MARKER_INFO";
// The first bytes of a stream searched for that text.
constexpr int32_t kMarkerSearchBytes = 16384;
// A Video CD sector's MPEG payload.
constexpr int32_t kVCDSectorPayload = 2324;

// An MPEG file: a program stream, an elementary video stream, a Video CD track, a TV recording or an
// MPEG-4 transport stream. It finds a separate sound file for a video-only stream, takes titles,
// station and marks from a recording's metadata and from scene markers in the stream, decides whether
// a Video CD or Super Video CD stream may go onto the disc unchanged, keeps byte ranges of the source,
// and turns an MPEG-4 transport stream into an MP4 or AVI file before it is encoded.
class VeskoMediaAssetMPEG : public VeskoMediaAssetMovie {
public:
    VeskoMediaAssetMPEG();
    ~VeskoMediaAssetMPEG() override;

    std::unique_ptr<VeskoMediaAsset> Duplicate() const override;
    void InitializeWithFileInfo(CFileInfo& info) override;
    void InitializeWithDictionary(CFDictionaryRef dictionary) override;
    void Save(CFMutableDictionaryRef dictionary) const override;
    void SetAssetDescriptionsToDefaults(bool broadcast) override;

    TCFString GetCellSummaryText() const override;
    void SetDivXSettings(const DivXSettings* settings) override;
    const DivXSettings* GetDivXSettings() const override;

    // The pass-through code (kPassThru...), worked out once; `size` receives the bytes passed through.
    int32_t GetPassThruFormat(int64_t* size) const override;
    // The same test over a stream's bytes: its length, its first four sectors (9,296 bytes) and its last
    // sector (2,324 bytes). Any fault of the stream gives kPassThruImpossible.
    static int32_t PassThruFormatOfSectors(int64_t length, std::span<const uint8_t> firstSectors,
                                           std::span<const uint8_t> lastSector);

    bool IsKavriAsset() const override { return fIsKavriAsset; }
    TCFString GetShowTitle() const override;
    TCFString GetEpisodeTitle() const override;
    TCFString GetStationName() const override { return fStationName; }
    TCFString GetProgramTitle() const { return fProgramTitle; }
    TCFString GetRecordingDate() const { return fRecordingDate; }

    // The source's length in megabytes for an MPEG-4 transport stream, else 0.
    int32_t GetPrepareProgress() override;
    void PrepareEncoding(CProgressIndicator* progress, int32_t progressStart, const TCFString& text,
                         VeskoMediaAsset* related) override;
    void DoneEncoding() override;
    bool IsPrepared() const { return fPrepared; }

    // Adds the scene marks of an authoring tool's marker text: a version line ("... 1.0"), a count and
    // one line per mark of three integers and a word, the second integer a time in 90 kHz ticks. The
    // text ends at its first zero byte or at its end.
    virtual void ImportSceneChangesFromDVDSPMarkerInfo(std::string_view text);
    // Searches a stream's first bytes for a user-data start code followed by the marker tag and imports
    // the text after it.
    void ImportSceneChangesFromStreamStart(std::span<const uint8_t> block);

    virtual void GetFileRanges(std::vector<OffsetSizePair>& ranges) const;
    virtual void SetFileRanges(const std::vector<OffsetSizePair>& ranges);

    // What the asset asks the user when a video-only stream has no sound file beside it: answers the
    // alert's button, and for button 1 the file the user chose (an invalid reference for a cancel).
    struct AudioFileQuestion {
        virtual ~AudioFileQuestion() = default;
        virtual int16_t AskNoAudio(const TCFString& videoName) = 0;
        virtual TFSSpec ChooseAudioFile() = 0;
        virtual void TellNoAudioIn(const TCFString& fileName) = 0;
    };
    // The window installs its question; without one a stream without sound goes on without sound.
    static void SetAudioFileQuestion(AudioFileQuestion* question);

    // Turns an MPEG-4 transport stream into an MP4 (or AVI) file before it is encoded. By default the
    // stream's packets are rewrapped into MP4; the export feature may install its own (null restores
    // the default).
    struct TransportStreamExporter {
        virtual ~TransportStreamExporter() = default;
        // Whether DivX exports go into AVI files.
        virtual bool UseAVIContainer() const = 0;
        // Writes `destination` whole or throws; progress runs from `start` over `range` units.
        virtual void Export(const TFSSpec& source, const TCFString& title, bool avi,
                            const TFSSpec& destination, CProgressIndicator* progress, int32_t start,
                            int32_t range) = 0;
    };
    static void SetTransportStreamExporter(TransportStreamExporter* exporter);

    // The sound file beside a video-only stream: the first of the same base name with a known sound
    // extension that has sound of the kind its extension names; null when there is none.
    static std::unique_ptr<CFileInfo> GetSecondaryAudioFileInfo(const TFSSpec& video);

private:
    void ReadRecordingMetadata(const CFileInfo& info);
    void ReadSideCarOrReaderTexts(const CFileInfo& info);
    std::unique_ptr<CFileInfo> AskForAudioFile(const CFileInfo& info);

    TCFString fProgramTitle;
    TCFString fEpisodeTitle;
    TCFString fShowTitle;
    TCFString fStationName;
    TCFString fRecordingDate;
    CFileInfo* fSavedFileInfo = nullptr;
    CFileInfo* fSavedAudioFileInfo = nullptr;
    bool fPrepared = false;
    std::vector<OffsetSizePair> fFileRanges;
    bool fIsKavriAsset = false;
};
