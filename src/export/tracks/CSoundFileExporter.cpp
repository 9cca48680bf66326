/*
 * Takes an asset's sound from its stream description to a finished file, with the format-specific
 * work left to the writer that a subclass's MakeWriter returns. PrepareFromAsset settles rate,
 * channels and duration first, because CreateMediaSettings asks for samples in that shape. The
 * export thread then calls OpenTargetFile, Initialize, PushSourceData for each block, Finalize and
 * CommitTarget in that order. The open output and the writer on top of it are the state these
 * steps share, and AbandonTarget drops whatever is left of both.
 */
#include "export/tracks/CSoundFileExporter.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "export/tracks/CAIFFExporter.h"
#include "export/tracks/CFlacExporter.h"
#include "export/tracks/COggVorbisExporter.h"
#include "export/tracks/CSoundFileExportThread.h"
#include "export/tracks/CSoundStreamWriters.h"
#include "export/tracks/CTrackOutputFile.h"
#include "export/tracks/CWAVExporter.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettings.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAsset.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

using platform::FourCharCode;

constexpr int32_t kPCMFormatFlags = 12;  // signed, packed, the machine's byte order

template <class Exporter>
std::unique_ptr<CVeskoExporter> Make(IMediaConverterAsset* asset, VeskoExportFormat,
                                     const VeskoExportSettingsData* settings)
{
    return std::make_unique<Exporter>(asset, settings);
}

// A null asset and an asset of another class both end in kErrParam, since the cast gives null for
// either.
const VeskoMediaAsset& MediaAsset(IMediaConverterAsset* asset)
{
    const auto* media = dynamic_cast<const VeskoMediaAsset*>(asset);
    if (media == nullptr)
        LException::Throw(kErrParam);
    return *media;
}

}  // namespace

void CSoundFileExporter::Register()
{
    RegisterMaker(FourCharCode("oggv"), &Make<COggVorbisExporter>);
    RegisterMaker(FourCharCode("flac"), &Make<CFlacExporter>);
    RegisterMaker(FourCharCode("AIFF"), &Make<CAIFFExporter>);
    RegisterMaker(FourCharCode("WAVE"), &Make<CWAVExporter>);
}

CSoundFileExporter::CSoundFileExporter(IMediaConverterAsset* asset, VeskoExportFormat format)
    : CVeskoExporter(asset, format)
{
}

CSoundFileExporter::~CSoundFileExporter() = default;

void CSoundFileExporter::PrepareFromAsset(int32_t settingsRate, int32_t settingsChannels)
{
    const VeskoMediaAsset& asset = MediaAsset(GetConverterAsset());
    const CFileInfo* info = asset.GetAudioFileInfo();
    if (info == nullptr || !info->HasAudio())
        LException::Throw(kErrParam);
    std::array<FileAudioInfo, kMaxAudioStreams> streams{};
    const int32_t count = info->GetAudioInfos(streams.data());
    const int32_t index = asset.GetAudioStreamIndex();
    // An index outside the streams found, such as -1, falls back to the file's general audio
    // description.
    const FileAudioInfo& sound =
        index >= 0 && index < count ? streams[size_t(index)] : info->MediaInfo().mAudio;

    const int64_t start = asset.GetStartTime90000();
    const int64_t end = asset.GetEndTime90000();
    // Times count 90000 to the second: start 90000 and end 270000 give 180000, two seconds. An end
    // not after the start means the rest of the file, and a start past the file's end gives 0, not
    // a negative length.
    fDuration = end > start ? end - start : std::max<int64_t>(info->GetDuration() - start, 0);
    fSourceRate = sound.mSampleRate > 0 ? sound.mSampleRate : 44100;
    fSourceChannels = sound.mChannels > 0 ? sound.mChannels : 2;
    // The decoder downmixes AC-3 to two channels.
    if (sound.mFormat == kMediaAC3 && fSourceChannels > 2)
        fSourceChannels = 2;
    // Comes last because it falls back on the source values set above.
    AdoptRateAndChannels(settingsRate, settingsChannels);
}

void CSoundFileExporter::AdoptRateAndChannels(int32_t settingsRate, int32_t settingsChannels)
{
    fSampleRate = settingsRate > 0 ? settingsRate : fSourceRate;
    fChannels = settingsChannels > 0 ? settingsChannels : fSourceChannels;
}

SoundFileTags CSoundFileExporter::SourceTags() const
{
    const VeskoMediaAsset& asset = MediaAsset(GetConverterAsset());
    return {asset.GetTitle(), asset.GetArtist(), asset.GetAlbum()};
}

TCFString CSoundFileExporter::GetCacheExtension() const
{
    LException::Throw(kErrParam);
}

std::unique_ptr<TMediaSettingsSystem> CSoundFileExporter::CreateMediaSettings()
{
    auto settings = std::make_unique<TMediaSettingsSystem>();
    settings->mSystemType = kMediaSettingsSystemOther;
    settings->mVideo.mFormat = kMediaSettingsVideoFormatNotSet;
    settings->mAudio.mFormat = kMediaSettingsAudioFormatLPCM;
    settings->mAudio.mSampleRate = fSampleRate;
    settings->mAudio.mChannels = fChannels;
    // For example, 44100 * 2 * 16 = 1411200 bits per second.
    settings->mAudio.mBitRate = fSampleRate * fChannels * 16;
    settings->mAudio.mBitsPerSample = 16;
    settings->mAudio.mSampleFormatFlags = kPCMFormatFlags;
    return settings;
}

// The thread keeps a plain pointer to this exporter, so the exporter must outlive the thread's
// work.
CVeskoExportThread* CSoundFileExporter::CreateExportThread(CMediaConverter* job)
{
    return new CSoundFileExportThread(this, job);
}

void CSoundFileExporter::OpenTargetFile(const TFSSpec& target)
{
    const CFileInfo* info = MediaAsset(GetConverterAsset()).GetAudioFileInfo();
    if (info != nullptr) {
        const TFSSpec source = info->GetFSSpec();
        std::error_code error;
        // The second test catches one file reached by two paths, such as a link. With an error
        // code passed it answers false instead of throwing when the target does not exist yet, so
        // a new file is let through.
        if (source == target ||
            std::filesystem::equivalent(source.GetPOSIXPath(), target.GetPOSIXPath(), error))
            LException::Throw(kErrParam);
    }
    AbandonTarget();
    uint32_t creator = 0;
    uint32_t type = 0;
    GetFileTypeCreator(creator, type);
    // Stored before it is opened, so that AbandonTarget still finds it when Open throws.
    fOutput = std::make_unique<CTrackOutputFile>(target);
    fOutput->Open(creator, type);
}

void CSoundFileExporter::Initialize()
{
    if (!fOutput)
        LException::Throw(kErrFileNotOpen);
    fWriter = MakeWriter(fOutput->File());
}

void CSoundFileExporter::PushSourceData(std::span<const uint8_t> samples)
{
    if (!fWriter)
        LException::Throw(kErrFileNotOpen);
    fWriter->Push(samples);
}

void CSoundFileExporter::Finalize()
{
    if (!fWriter)
        LException::Throw(kErrFileNotOpen);
    // If Finish throws, the writer stays in place until AbandonTarget drops it.
    fWriter->Finish();
    fWriter.reset();
}

void CSoundFileExporter::CommitTarget()
{
    if (!fOutput)
        LException::Throw(kErrFileNotOpen);
    fOutput->Commit();
    fOutput.reset();
}

void CSoundFileExporter::AbandonTarget() noexcept
{
    // The writer goes first because it works on the file that the output owns. Resetting an empty
    // pointer does nothing, so the call is harmless after CommitTarget or when repeated.
    fWriter.reset();
    fOutput.reset();
}
