#pragma once

#include "media/convert/CVeskoExporter.h"
#include "platform/media/MovieExportComponent.h"

#include <cstdint>
#include <memory>

class VeskoMediaAsset;

// The source picture and sound as the exporter sees them. The pixel ratio r is defined by
// display aspect = width / (height x r).
struct VeskoSourceInfo {
    uint32_t videoFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    double pixelRatio = 0;
    double frameRate = 0;  // frames a second
    uint32_t audioFormat = 0;
    int16_t channels = 0;
    int32_t sampleRate = 0;
};

// The exporter of every format written by the movie export component: movies, MPEG-4 and H.264
// files, 3GPP, DV streams, the device forms and the sound-only M4A forms. It chooses the container
// and the encoders from the format's preset, adjusted to the source (size, frame rate, data rate,
// sound), and makes the thread that writes the file.
class CQTExporter : public CVeskoExporter {
public:
    // -50 for a format this class does not write; -8961 when the codec library lacks its encoders.
    CQTExporter(VeskoMediaAsset* asset, VeskoExportFormat format, const VeskoExportSettingsData* settings);
    ~CQTExporter() override;

    // Registers the class's formats with the factory.
    static void Register();
    static bool HandlesFormat(VeskoExportFormat format);
    // Whether the codec library can write the format; when it cannot, `reason` says why.
    static bool ExporterAvailable(VeskoExportFormat format, TCFString* reason = nullptr);
    static bool H264Available();

    VeskoExportSettingsData CopySettings() const override;
    CVeskoExportThread* CreateExportThread(CMediaConverter* job) override;
    std::unique_ptr<TMediaSettingsSystem> CreateMediaSettings() override;
    void GetDestInfo(VeskoDestInfo& info) override;
    bool IsUsingVideo() const override { return fUsesVideo; }
    bool IsUsingAudio() const override { return fUsesAudio; }
    double GetDisplayAspectRatio() const override { return fDisplayAspect; }
    bool IsTopFieldFirst() const override { return fTopFieldFirst; }
    bool IsMultiPass() const override { return false; }
    int64_t GetDuration() const override { return fDuration; }
    TCFString GetCacheExtension() const override;

    using CVeskoExporter::CouldBeTurboTask;
    virtual bool CouldBeTurboTask(VeskoExportFormat) const { return false; }
    uint32_t HashSettings() const;
    virtual void PrepareFromAsset(const VeskoExportSettingsData* settings);
    virtual void SetExporterSettingsToDefaults(const VeskoSourceInfo& source);
    // -50 for settings of another kind (they then give way to the defaults).
    virtual int32_t SetOverrideSettings(const VeskoExportSettingsData& settings);
    // The user's choices, kept in the stored settings like the rest. Each answers -50 when the choice is
    // refused, and the exporter stays as it was. A DV stream's picture is the standard's: only its
    // shape is chosen, and the picture and sound choices are refused for it.
    int32_t SetVideoChoices(int32_t width, int32_t height, int32_t bitRate, int32_t keyInterval);
    int32_t SetAudioChoices(int32_t sampleRate, int32_t channels, int32_t bitRate);
    // Frames per 1000 s.
    int32_t SetFrameRateChoice(int32_t frameRate);
    int32_t SetDVWide(bool wide);

    VeskoMediaAsset& GetAsset() const { return *fAsset; }
    const VeskoSourceInfo& GetSourceInfo() const { return fSource; }
    // What the thread hands the export component: container, encoders, sizes and rates.
    const platform::media::ExportComponentSettings& GetComponentSettings() const { return fComponent; }
    int32_t GetOutputWidth() const { return fComponent.video.width; }
    int32_t GetOutputHeight() const { return fComponent.video.height; }
    // Frames per 1000 s.
    int32_t GetOutputFrameRate() const { return fComponent.video.frameRate; }
    int32_t GetOutputSampleRate() const { return fComponent.audio.sampleRate; }
    int32_t GetOutputChannels() const { return fComponent.audio.channels; }
    bool IsSoundOnlyFormat() const;
    bool IsDVFormat() const;
    bool IsAnamorphic() const { return fAnamorphic; }

private:
    VeskoExportSettingsData SettingsFor(uint32_t format,
                                        const platform::media::ExportComponentSettings& component) const;
    int32_t ApplyEdited(uint32_t format, const platform::media::ExportComponentSettings& edited);
    void ReadSource();
    void ApplyPreset();
    void AdaptVideoToSource(const VeskoSourceInfo& source);
    void AdaptAudioToSource(const VeskoSourceInfo& source);
    void CheckEncoders() const;

    VeskoMediaAsset* fAsset = nullptr;
    VeskoSourceInfo fSource;
    int64_t fDuration = 0;
    platform::media::ExportComponentSettings fComponent;
    double fDisplayAspect = 4.0 / 3.0;
    bool fAnamorphic = false;  // non-square pixels at the source's shape
    bool fTopFieldFirst = true;
    bool fUsesVideo = true;
    bool fUsesAudio = true;
};
