#pragma once

#include "export/tracks/CSoundStreamWriters.h"
#include "media/convert/CVeskoExporter.h"

#include <cstdint>
#include <memory>
#include <span>

class CBigFile;
class CSoundStreamWriter;
class CTrackOutputFile;
class TFSSpec;

// The exporters of a media asset's sound into a sound file (Ogg Vorbis, FLAC, AIFF-C, WAVE). The job
// decodes the sound to 16-bit samples at the rate and channels asked for, and the export thread hands
// them on block by block. The file is written aside under a hidden name and takes the target's name
// only when it is whole: a failed or cancelled export leaves no new file and an old file of that name
// as it was.
class CSoundFileExporter : public CVeskoExporter {
public:
    // Registers the makers of 'oggv', 'flac', 'AIFF' and 'WAVE' with the exporter factory.
    static void Register();

    ~CSoundFileExporter() override;

    bool IsUsingVideo() const override { return false; }
    bool IsUsingAudio() const override { return true; }
    int64_t GetDuration() const override { return fDuration; }
    // These files are never cached: -50.
    TCFString GetCacheExtension() const override;
    std::unique_ptr<TMediaSettingsSystem> CreateMediaSettings() override;
    CVeskoExportThread* CreateExportThread(CMediaConverter* job) override;

    int32_t GetSampleRate() const { return fSampleRate; }
    int32_t GetChannels() const { return fChannels; }

    // The thread's steps. The target is refused (-50) when it is the asset's own file.
    void OpenTargetFile(const TFSSpec& target);
    // Starts the format's stream in the open file.
    void Initialize();
    // Interleaved 16-bit samples in the machine's byte order, whole frames.
    void PushSourceData(std::span<const uint8_t> samples);
    // Ends the stream in the file; the file stays aside.
    void Finalize();
    // Closes the finished file and gives it the target's name.
    void CommitTarget();
    // Drops the encoder and removes what was written; for a failure or a cancel. Never throws.
    void AbandonTarget() noexcept;

protected:
    CSoundFileExporter(IMediaConverterAsset* asset, VeskoExportFormat format);
    // The asset's sound: its rate, channels (an AC-3 stream of more than two channels is downmixed to
    // two) and duration; then the settings' rate and channels where they are not 0.
    void PrepareFromAsset(int32_t settingsRate, int32_t settingsChannels);
    // The writer of the format, at the start of the open output.
    virtual std::unique_ptr<CSoundStreamWriter> MakeWriter(CBigFile& file) = 0;
    // After the options changed: their rate and channels, the source's where they are 0.
    void AdoptRateAndChannels(int32_t settingsRate, int32_t settingsChannels);
    // The title, artist and album the asset's file is tagged with, which the exported file carries on.
    SoundFileTags SourceTags() const;

    int32_t fSampleRate = 44100;
    int32_t fChannels = 2;
    int32_t fSourceRate = 44100;
    int32_t fSourceChannels = 2;
    int64_t fDuration = 0;  // 90 kHz

private:
    std::unique_ptr<CTrackOutputFile> fOutput;
    std::unique_ptr<CSoundStreamWriter> fWriter;
};
