// The thread graph of a pass: which producers, demultiplexers, decoders, encoders and multiplexer a
// job's inputs and decisions call for, and the queues between them.
#include "audio/files/SoundMode.h"
#include "core/LException.h"
#include "media/convert/CClosedCaptionInserter.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/CMediaConverterProgressHandler.h"
#include "media/convert/CMediaConverterSupervisor.h"
#include "media/convert/CVeskoExportThread.h"
#include "media/convert/CVeskoExporter.h"
#include "media/convert/CVeskoExporterDataSource.h"
#include "media/convert/IMediaConverterAsset.h"
#include "media/convert/MediaConverterErrors.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMediaEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "media/convert/threads/CSoundFileProducer.h"
#include "platform/media/MediaFile.h"

#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/threads/CAC3AudioMediaDecoder.h"
#include "media/convert/threads/CAC3AudioMediaEncoder.h"
#include "media/convert/threads/CAudioResampleEncoder.h"
#include "media/convert/threads/CMPEGAudioMediaDecoder.h"
#include "media/convert/threads/CMPEGAudioMediaEncoderNano.h"
#include "media/convert/threads/CMPEGVideoMediaDecoder.h"
#include "media/convert/threads/CMPEGVideoMediaEncoderNano.h"
#include "media/convert/threads/CMediaDemuxer.h"
#include "media/convert/threads/CMediaMuxerMulti.h"
#include "media/convert/threads/CMediaScanner.h"
#include "media/convert/threads/CQTPCMProducer.h"
#include "media/convert/threads/CQTYUVProducer.h"
#include "media/streams/recordings/CMediaDemuxerPS.h"
#include "media/streams/recordings/CMediaDemuxerTS.h"

#include <algorithm>
#include <cmath>

namespace {

// Queue shapes of the graph: buffer size and count.
constexpr int32_t kFileInputBufferSize = 30000;
constexpr int32_t kFileInputBuffers = 40;
// The producer is constructed with the same read size that its queue's buffers have, so one read
// fills one buffer. Taking both figures from CFileProducer keeps the two in agreement when they
// are tuned there.
constexpr int32_t kStreamInputBufferSize = CFileProducer::kStreamReadSize;
constexpr int32_t kStreamInputBuffers = CFileProducer::kStreamReadBuffers;
// A demultiplexer fills the picture and sound queues from one input, and either may run ahead of
// the other. Deep queues let it go on reading while one side waits: 120 buffers of 600000 bytes
// hold up to 72 MB of video, 1200 of 6000 bytes up to 7.2 MB of sound.
constexpr int32_t kDemuxedVideoBufferSize = 600000;
constexpr int32_t kDemuxedVideoBuffers = 120;
constexpr int32_t kDemuxedAudioBufferSize = 6000;
constexpr int32_t kDemuxedAudioBuffers = 1200;
constexpr int32_t kMovieSampleBufferSize = 384000;
constexpr int32_t kMovieSampleBuffers = 4;
// Pictures between a producer and the video encoder, which codes them where they lie and so holds as many
// as it reorders and one more (three for a Video CD's two B pictures): four ready ahead of it keep four
// processors busy, and each more is a picture's memory.
constexpr int32_t kMoviePictureBuffers = 8;
constexpr int32_t kSubpictureBufferSize = 53248;
constexpr int32_t kSubpictureBuffers = 8;
constexpr int32_t kDecodedPictureBuffers = 8;
constexpr int32_t kSampleBuffers = 40;
constexpr int32_t kLargeSampleBufferSize = 576000;
constexpr int32_t kEncodedBuffers = 10;
// Passed to MakeQueue as the header size of the file that receives the LPCM samples. Where
// mLargeLPCM is set, 0 is passed instead.
constexpr uint32_t kLPCMHeaderBytes = 60;
// Outside the range of transport packet ids, which run from 0 to 8191, so it cannot match a
// packet. SourcePIDs starts its fields at 0, which is a valid id, so StartSourceQueues sets all
// three.
constexpr int32_t kNoPID = -2;

constexpr uint32_t kSoundFileFormats[] = {kMediaWAVE, kMediaOggVorbis, kMediaSD2, kMediaAIFF, kMediaFLAC};
constexpr uint32_t kMPEGAudioFormats[] = {kMediaMPEG1Audio, kMediaMPEG2Audio, kAudioMPEG};

template <size_t N>
bool OneOf(uint32_t code, const uint32_t (&codes)[N])
{
    for (uint32_t c : codes)
        if (c == code)
            return true;
    return false;
}

// Sound files, and MP3, are decoded to the target's samples by their producer.
bool DecodedByProducer(const CFileInfo* info)
{
    if (!info)
        return false;
    const uint32_t format = info->GetMediaFormat();
    if (OneOf(format, kSoundFileFormats))
        return true;
    // Only layer 3 is left to the producer; the other MPEG layers go on as coded frames to
    // CMPEGAudioMediaDecoder. StartAudioSource uses this test to pick CSoundFileProducer and
    // StartAudioDecoder uses it to add no decoder, so a change here moves both. Were they to
    // disagree, the sound would be decoded twice or not at all.
    return OneOf(format, kMPEGAudioFormats) && info->MediaInfo().mAudio.mLayer == 3;
}

// The encoder of a disc's sound: AC-3 or MPEG audio.
CMediaEncoder* NewSoundEncoder(const TMediaSettingsAudio& audio)
{
    if (audio.mFormat == kMediaSettingsAudioFormatAC3)
        return new CAC3AudioMediaEncoder(audio);
    if (audio.mFormat == kMediaSettingsAudioFormatMPEG)
        return new CMPEGAudioMediaEncoderNano(audio);
    // LPCM ends up here as well, because it has no encoder. StartEncoders therefore tests for LPCM
    // before it calls this function.
    LException::Throw(kErrMediaAudioFormat);
}

// Every format but AC-3 counts as MPEG audio. That holds because both callers have called
// NewSoundEncoder with the same settings first, and it throws for any third format.
MediaEncoderBufferType EncodedSoundType(const TMediaSettingsAudio& audio)
{
    return audio.mFormat == kMediaSettingsAudioFormatAC3 ? kMediaBufferAC3 : kMediaBufferMPEGAudio;
}

int32_t SampleBufferSize(const TMediaSettingsAudio& audio)
{
    // Low rates and mono get a buffer of rate times channels bytes, so that little sound waits in
    // one buffer: 8000 Hz mono gives 8000 bytes, 48000 Hz mono gives 48000. The lower bound of 1
    // keeps unset settings from asking for an empty or negative buffer.
    if (audio.mSampleRate < 22000 || audio.mChannels < 2)
        return std::max(audio.mSampleRate * audio.mChannels, 1);
    return kLargeSampleBufferSize;
}

}  // namespace

// The picture box of a movie of display aspect `sourceAspect` in a W x H target of display aspect
// `targetAspect`: pillar- or letter-boxed, kept at its own size when it nearly fits, else stretched.
Rect ComputeMovieBox(int32_t width, int32_t height, double targetAspect, double sourceAspect,
                     int32_t sourceWidth, int32_t sourceHeight)
{
    // Clearing the lowest bit rounds down for negative numbers too, so -3 becomes -4. In 4:2:0 one
    // chroma sample covers two pixels each way, and even edges keep the box on whole chroma
    // samples.
    const auto even = [](int32_t v) { return v & ~1; };
    // The lambda takes left, top, right, bottom, while Rect stores top, left, bottom, right in 16
    // bits. Edges beyond 32767 would not survive the narrowing.
    const auto rect = [](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    };
    // Without a usable target the divisions below would have a zero or meaningless divisor. The
    // box is then the frame as given, with negative sides cut to 0.
    if (width <= 0 || height <= 0 || targetAspect <= 0)
        return rect(0, 0, std::max(width, 0), std::max(height, 0));
    // Converts square pixels into the target's stored columns. A 720 x 576 frame shown at 4:3
    // gives 1.25 / 1.3333 = 0.9375; shown at 16:9 it gives 0.7031.
    const double pixelAspect = (double(width) / height) / targetAspect;
    // Shapes closer than 0.02 count as equal, so rounding in a source's stated aspect brings no
    // thin bars. An unknown aspect of 0 also skips the bars and is judged by size below.
    if (sourceAspect > 0 && std::fabs(sourceAspect - targetAspect) >= 0.02) {
        if (sourceAspect <= targetAspect) {
            // Narrower source, bars left and right: a 4:3 movie in a 720 x 576 frame shown at 16:9
            // gets 0.7031 * 1.3333 * 576 = 540 columns. Its left edge is (720 - 540) / 2 = 90, so
            // the box runs from 90 to 630 at full height.
            const int32_t w = even(int32_t(std::lround(pixelAspect * sourceAspect * height)));
            const int32_t left = even((width - w) / 2);
            return rect(left, 0, left + w, height);
        }
        const int32_t h = even(int32_t(std::lround((width / sourceAspect) / pixelAspect)));
        const int32_t top = even((height - h) / 2);
        return rect(0, top, width, top + h);
    }
    const int32_t dw = width - sourceWidth;
    const int32_t dh = height - sourceHeight;
    // Within 16 pixels each way the picture is centred unscaled, which avoids a blurring resize. A
    // 704 x 576 source in 720 x 576 runs from column 8 to 712. A larger source gives a box that
    // overhangs the frame: 486 lines in 480 give a top of -4 and a bottom of 482.
    if (sourceWidth > 0 && sourceHeight > 0 && dw >= -16 && dw <= 16 && dh >= -16 && dh <= 16) {
        const int32_t left = even(dw / 2);
        const int32_t top = even(dh / 2);
        return rect(left, top, left + sourceWidth, top + sourceHeight);
    }
    return rect(0, 0, width, height);
}

// Returns null both for a file without a path and for one the media library cannot open; the
// library's error code is dropped. The caller has to test the result, as StartVideoSource does.
std::unique_ptr<platform::media::MediaFile> CMediaConverter::OpenVideoMovie(const TFSSpec& file)
{
    const std::string path = file.GetPOSIXPath();
    if (path.empty())
        return nullptr;
    std::unique_ptr<platform::media::MediaFile> movie;
    if (platform::media::MediaFile::Open(path, movie) != 0)
        return nullptr;
    return movie;
}

void CMediaConverter::SetProducerMovie(CQTProducer& producer, const TFSSpec& movie, int32_t width,
                                       int32_t height, int64_t step, int64_t start, int64_t end)
{
    // The stretch is worked out in the producer's own units, so the caller must have called
    // SetTimeScale before this. Both callers in the graph do.
    const int64_t scale = producer.GetTimeScale();
    // A movie that is not the video input is measured by the audio description. If that is missing
    // too, the duration counts as 0.
    const CFileInfo* info = fVideoInfo && movie == fVideoInput ? fVideoInfo.get() : fAudioInfo.get();
    const int64_t duration =
        info ? int64_t(CMPEGTool::MovieTimeFrom90000(info->GetDuration(), int32_t(scale))) : int64_t(0);
    // The limit is the movie's end in the producer's units. A duration of 399 units or less, or an
    // unknown one, is replaced by 100 units, so the limit is never 0 or negative.
    int64_t limit = duration > 399 ? duration : 100;
    int64_t s = CMPEGTool::MovieTimeFrom90000(start, int32_t(scale));
    const int64_t e = CMPEGTool::MovieTimeFrom90000(end, int32_t(scale));
    // An empty or reversed range, such as both times at their default of 0, means the whole movie.
    // At 2500 units a second, 2 s to 5 s of a 10 s movie gives s = 5000 and e = 12500; the limit
    // drops from 25000 to 12500. An end beyond the duration leaves the limit at the duration.
    if (s < e) {
        if (s > limit)
            s = 0;  // a start past the end converts the movie from its beginning
        if (e <= limit)
            limit = e;
    } else {
        s = 0;
    }
    // The producer is told a start and a length, not an end: 5000 and 7500 in the example above.
    producer.SetMovie(movie.GetPOSIXPath(), width, height, s, limit - s, step);
    producer.SetCutNote(fConvertsCutInputs ? &fInputCutAtMilliseconds : nullptr);
}

void CMediaConverter::StartSourceQueues(const TFSSpec& videoFile, const TFSSpec& audioFile,
                                        const TFSSpec& subpictureFile, CMediaEncoderBufferQueues** videoQueue,
                                        CMediaEncoderBufferQueues** audioQueue,
                                        CMediaEncoderBufferQueues** subpictureQueue,
                                        bool progressFollowsVideo, bool progressFollowsAudio,
                                        const std::vector<OffsetSizePair>& ranges)
{
    SourcePIDs pids;
    pids.video = fVideoInfo && fVideoInfo->GetVideoPID() > 0 ? fVideoInfo->GetVideoPID() : kNoPID;
    pids.audio = fAudioInfo && fAudioInfo->GetAudioPID() > 0 ? fAudioInfo->GetAudioPID() : kNoPID;
    // When only the sound's file names packet ids, the pictures' id is taken from that file too.
    // The sound's demultiplexer needs it if it has to follow the pictures' GOPs.
    if (fAudioInfo && pids.audio != kNoPID && pids.video == kNoPID)
        pids.video = fAudioInfo->GetVideoPID();
    pids.vbi = fVideoInfo && fVideoInfo->GetVBIPID() > 0 ? fVideoInfo->GetVBIPID() : kNoPID;

    // Clearing these parameters only skips the source; the caller's own queue variables are not
    // written. A caller that reads them afterwards must have set them beforehand. Without an
    // exporter the subpicture result is cleared here, and the other two by the functions that
    // start their sources.
    if (fExporter) {
        if (!fExporter->IsUsingVideo())
            videoQueue = nullptr;
        if (!fExporter->IsUsingAudio())
            audioQueue = nullptr;
        subpictureQueue = nullptr;
    } else if (subpictureQueue) {
        *subpictureQueue = nullptr;
    }

    SourceThreads threads;
    // The ranges are of the source: a stream encoded by pass 1 is read whole from its own file.
    const std::vector<OffsetSizePair> whole;
    // The video source has to come first: it may create the demultiplexer that StartAudioSource
    // then asks for the sound of the same file. The ranges are compared with the video input for
    // both, so sound from that file is read from the same stretches.
    if (videoQueue)
        StartVideoSource(videoFile, videoQueue, pids, videoFile == fVideoInput ? ranges : whole, threads);
    if (audioQueue)
        StartAudioSource(audioFile, audioQueue, pids, audioFile == fVideoInput ? ranges : whole, threads);
    if (subpictureQueue && fHasSubpicture)
        StartSubpictureSource(subpictureFile, subpictureQueue, threads);
    // The handler is attached before ListSourceThreads initialises the producers.
    // fProgressAttached stops a further call in the same pass from giving it a second thread to
    // follow.
    if (!fExporter && !fProgressAttached && fProgressHandler)
        FollowProgress(threads, videoQueue, progressFollowsVideo, progressFollowsAudio);
    ListSourceThreads(threads);
}

void CMediaConverter::StartVideoSource(const TFSSpec& videoFile, CMediaEncoderBufferQueues** videoQueue,
                                       const SourcePIDs& pids, const std::vector<OffsetSizePair>& ranges,
                                       SourceThreads& threads)
{
    *videoQueue = nullptr;
    // An input of no kind falls through to the default and leaves the caller's queue null.
    switch (fVideoKind) {
    case kMediaInputMovie: {
        // For a producer this opening is only a test that fails early, since the producer is given
        // the path and the movie object is dropped at the end of the case.
        std::unique_ptr<platform::media::MediaFile> movie = OpenVideoMovie(videoFile);
        if (!movie)
            LException::Throw(kErrNilPointer);
        // This kind of exporter takes the movie itself, so no producer or queue is made and
        // *videoQueue stays null. release() ends this function's ownership, and the export thread
        // has the pointer from here on. StartAudioSource makes the same test and leaves the sound
        // out as well.
        if (fExportThread && fExportThread->IsQTExporter()) {
            fExportThread->SetSrcQTMovie(movie.release(), fStartTime, fEndTime);
            break;
        }
        // Planar 4:2:0 is what the encoder codes: going through packed 4:2:2 would resample the
        // chroma twice, the second time field by field, and blur a progressive picture's colours.
        auto* producer = new CQTYUVProducer(kMediaBufferYUV420, fSettings, fExporter.get());
        AdoptThread(producer);
        // mFrameRate is in thousandths of a picture per second, so 25000 gives 2500 units a
        // second. The bound of 1 keeps an unset rate from giving a scale of 0. This must precede
        // SetProducerMovie, which reads the scale.
        producer->SetTimeScale(std::max(fSettings.mVideo.mFrameRate / 10, 1));
        // The stretch becomes one picture long, 90000000 / 25000 = 3600 ticks at 25 pictures a
        // second. The job's own times are overwritten, so movie sound producers made later use the
        // same short stretch.
        if (fSingleFrame) {
            fStartTime = 0;
            fEndTime = fSettings.mVideo.mFrameRate > 0 ? 90000000 / fSettings.mVideo.mFrameRate : 0;
        }
        SetProducerMovie(*producer, videoFile, fSettings.mVideo.mWidth, fSettings.mVideo.mHeight,
                         CQTYUVProducer::kUnitsPerFrame, fStartTime, fEndTime);
        if (fVideoInfo) {
            // A movie of another shape keeps its own: stretched to the frame it would look squeezed.
            const FileVideoInfo& source = fVideoInfo->MediaInfo().mVideo;
            const double targetAspect = fExporter                      ? fExporter->GetDisplayAspectRatio()
                                        : fSettings.mVideo.mAspect16x9 ? 16.0 / 9.0
                                                                       : 4.0 / 3.0;
            producer->SetSourceRect(ComputeMovieBox(fSettings.mVideo.mWidth, fSettings.mVideo.mHeight,
                                                    targetAspect, source.mDisplayAspect, source.mWidth,
                                                    source.mHeight));
        }
        // A lone chapter is not announced to the producer, whereas StartMuxer passes on any count
        // but 0.
        if (fChapterSpec.count > 1)
            producer->SetChapterSpec(fChapterSpec);
        producer->SetInterlacedFormat(false);
        producer->SetSingleField(fSettings.mVideo.mSingleField);
        // Only the MPEG encoder reads pictures laid out to be coded where they lie; an exporter reads
        // them as bytes.
        producer->SetEncoderLayout(fVideoNeedsReEncoding && !fExporter);
        *videoQueue = MakeQueue(producer->GetBytesPerFrame(), kMoviePictureBuffers, kMediaBufferYUV420);
        producer->SetQueues(*videoQueue);
        threads.moviePictureProducer = producer;
        break;
    }
    case kMediaInputProgram:
    case kMediaInputElementary:
    case kMediaInputTransport: {
        const MediaEncoderBufferType type =
            fVideoKind == kMediaInputElementary ? kMediaBufferMPEGVideo : kMediaBufferMPEGSystem;
        // No ranges means the whole file.
        threads.videoProducer = ranges.empty()
                                    ? new CFileProducer(&videoFile, type, kStreamInputBufferSize, 0, 0)
                                    : new CFileProducer(&videoFile, type, kStreamInputBufferSize, ranges);
        AdoptThread(threads.videoProducer);
        // An elementary stream goes from this queue straight to the caller. For the two
        // multiplexed kinds it feeds the demultiplexer instead, and *videoQueue is replaced by the
        // demultiplexer's output.
        CMediaEncoderBufferQueues* videoProducerQueue =
            MakeQueue(kStreamInputBufferSize, kStreamInputBuffers, type);
        threads.videoProducer->SetQueues(videoProducerQueue);
        *videoQueue = videoProducerQueue;
        if (fVideoKind == kMediaInputTransport) {
            // The sound of a pass that has it from elsewhere is followed and let go.
            auto* demuxer = new CMediaDemuxerTS(pids.video, fSourceKeptInStep ? pids.audio : kNoPID, pids.vbi,
                                                nullptr, nullptr);
            demuxer->SetCaptionsAllowed(fSettings.mSystemType == kMediaSettingsSystemDVD);
            AdoptThread(demuxer);
            demuxer->SetSrcQueues(videoProducerQueue);
            *videoQueue = MakeQueue(kDemuxedVideoBufferSize, kDemuxedVideoBuffers, kMediaBufferMPEGVideo);
            demuxer->SetDstQueues(*videoQueue);
            // Recorded so that StartAudioSource can hang the sound's queue on the same
            // demultiplexer, and so that ListSourceThreads starts it after the producer that feeds
            // it.
            threads.videoDemuxer = demuxer;
            fCurrentInput = videoFile;
        }
        if (fVideoKind == kMediaInputProgram) {
            // The program stream demultiplexer is told what to extract by the files' descriptions
            // rather than by packet ids. A null description stands for a side this pass does not
            // follow.
            auto* demuxer =
                new CMediaDemuxerPS(fVideoInfo.get(), fSourceKeptInStep ? fAudioInfo.get() : nullptr);
            demuxer->SetCaptionsAllowed(fSettings.mSystemType == kMediaSettingsSystemDVD);
            AdoptThread(demuxer);
            demuxer->SetSrcQueues(videoProducerQueue);
            *videoQueue = MakeQueue(kDemuxedVideoBufferSize, kDemuxedVideoBuffers, kMediaBufferMPEGVideo);
            demuxer->SetDstQueues(*videoQueue);
            threads.videoDemuxer = demuxer;
            fCurrentInput = videoFile;
        }
        break;
    }
    default: break;
    }
}

void CMediaConverter::StartAudioSource(const TFSSpec& audioFile, CMediaEncoderBufferQueues** audioQueue,
                                       const SourcePIDs& pids, const std::vector<OffsetSizePair>& ranges,
                                       SourceThreads& threads)
{
    *audioQueue = nullptr;
    // One read of the file serves both streams when they share it and the picture side has a
    // demultiplexer. Where it has none, for instance because the exporter uses no video, the sound
    // gets its own producer and demultiplexer further down.
    const bool fromVideoDemuxer = (fAudioKind == kMediaInputProgram || fAudioKind == kMediaInputTransport) &&
                                  fSameMuxedFile && threads.videoDemuxer;
    if (fAudioKind == kMediaInputMovie) {
        if (!(fExportThread && fExportThread->IsQTExporter())) {
            const TMediaSettingsAudio& a = fSettings.mAudio;
            CQTPCMProducer* producer = NewMovieSoundProducer(audioFile, a, fAudioStreamIndex);
            // For LPCM the producer's samples already are the finished coding, so the queue is
            // given the pass 2 file and no encoder follows. Any other format, or an exporter, gets
            // a queue without a file.
            const TFSSpec* dump =
                a.mFormat == kMediaSettingsAudioFormatLPCM && !fExporter ? &fPass2AudioFile : nullptr;
            *audioQueue = MakeQueue(kMovieSampleBufferSize, kMovieSampleBuffers, kMediaBufferPCM, dump,
                                    a.mLargeLPCM ? 0 : kLPCMHeaderBytes);
            producer->SetQueues(*audioQueue);
            threads.movieSoundProducer = producer;
        }
    } else if (fromVideoDemuxer) {
        *audioQueue = MakeQueue(kDemuxedAudioBufferSize, kDemuxedAudioBuffers, kMediaBufferMPEGAudio);
        // No thread is added for the sound here. The audio fields of `threads` stay null, which
        // keeps ListSourceThreads from starting anything for it.
        threads.videoDemuxer->SetDstAudioQueues(*audioQueue);
    } else if (fAudioKind != kMediaInputNone) {
        const MediaEncoderBufferType type =
            fAudioKind == kMediaInputElementary ? kMediaBufferMPEGAudio : kMediaBufferMPEGSystem;
        // Only the source itself is decoded: what pass 1 encoded from it is already the disc's stream.
        if (audioFile == fAudioInput && DecodedByProducer(fAudioInfo.get())) {
            const TMediaSettingsAudio& a = fSettings.mAudio;
            // This producer delivers samples in the target's rate, channels and depth, so the
            // graph needs neither decoder nor resampler after it. StartAudioDecoder recognises the
            // case by the same DecodedByProducer test.
            threads.audioProducer = new CSoundFileProducer(
                audioFile, type, kFileInputBufferSize,
                CreateSoundMode(a.mSampleRate, a.mChannels, a.mBitsPerSample, int32_t(a.mSampleFormatFlags)));
        } else if (fSourceKeptInStep && !ranges.empty()) {
            // The sound that pass 1 had from the pictures' demultiplexer, from the stretches it read.
            threads.audioProducer = new CFileProducer(&audioFile, type, kFileInputBufferSize, ranges);
        } else {
            auto* producer = new CFileProducer(&audioFile, type, kFileInputBufferSize, 0, 0);
            int64_t start = 0;
            int64_t size = 0;
            eMediaProducerDataSwapType swap = kMediaProducerNoSwap;
            // The zeros given to the constructor are replaced by the bounds found here, so that
            // for a sound file the producer reads its samples without what surrounds them and
            // knows how to swap their bytes.
            GetSoundDataBounds(audioFile, start, size, swap);
            producer->SetBounds(start, size, swap);
            threads.audioProducer = producer;
        }
        AdoptThread(threads.audioProducer);
        CMediaEncoderBufferQueues* audioProducerQueue =
            MakeQueue(kFileInputBufferSize, kFileInputBuffers, type);
        threads.audioProducer->SetQueues(audioProducerQueue);
        *audioQueue = audioProducerQueue;
        if (fAudioKind == kMediaInputTransport) {
            // The sound keeps step with the GOPs only of video this demultiplexer can cut; pass 2 still
            // cuts the source's GOPs when it has their pictures from pass 1's encoding.
            const int32_t followed =
                fVideoKind == kMediaInputTransport || fSourceKeptInStep ? pids.video : kNoPID;
            auto* demuxer = new CMediaDemuxerTS(followed, pids.audio, pids.vbi, nullptr, nullptr);
            AdoptThread(demuxer);
            demuxer->SetSrcQueues(audioProducerQueue);
            *audioQueue = MakeQueue(kDemuxedAudioBufferSize, kDemuxedAudioBuffers, kMediaBufferMPEGAudio);
            // Only the sound gets a queue. Pictures this demultiplexer follows serve to decide
            // which sound is kept and are not passed on.
            demuxer->SetDstAudioQueues(*audioQueue);
            threads.audioDemuxer = demuxer;
            fCurrentInput = audioFile;
        }
        if (fAudioKind == kMediaInputProgram) {
            auto* demuxer =
                new CMediaDemuxerPS(fSourceKeptInStep ? fVideoInfo.get() : nullptr, fAudioInfo.get());
            AdoptThread(demuxer);
            demuxer->SetSrcQueues(audioProducerQueue);
            *audioQueue = MakeQueue(kDemuxedAudioBufferSize, kDemuxedAudioBuffers, kMediaBufferMPEGAudio);
            demuxer->SetDstAudioQueues(*audioQueue);
            threads.audioDemuxer = demuxer;
            fCurrentInput = audioFile;
        }
    }
}

void CMediaConverter::StartSubpictureSource(const TFSSpec& subpictureFile,
                                            CMediaEncoderBufferQueues** subpictureQueue,
                                            SourceThreads& threads)
{
    // The stream is read whole and unchanged: StartEncoders hands its queue on as it is, and
    // StartMuxer connects it as source 2.
    threads.subpictureProducer =
        new CFileProducer(&subpictureFile, kMediaBufferSubpicture, kFileInputBufferSize, 0, 0);
    AdoptThread(threads.subpictureProducer);
    *subpictureQueue = MakeQueue(kSubpictureBufferSize, kSubpictureBuffers, kMediaBufferSubpicture);
    threads.subpictureProducer->SetQueues(*subpictureQueue);
}

// Progress follows one producer.
void CMediaConverter::FollowProgress(const SourceThreads& threads, CMediaEncoderBufferQueues** videoQueue,
                                     bool progressFollowsVideo, bool progressFollowsAudio)
{
    // The first match wins, so pictures take precedence over sound when both flags are set.
    // Following two producers would report the same pass twice. With no match, fProgressAttached
    // stays false and a later call can still attach one.
    CMediaThread* follower = nullptr;
    if (progressFollowsVideo && threads.videoProducer) {
        follower = threads.videoProducer;
        fProgressHandler->SetProducerQueue(videoQueue ? *videoQueue : nullptr);
    } else if (progressFollowsVideo && threads.moviePictureProducer) {
        follower = threads.moviePictureProducer;
    } else if (progressFollowsAudio && threads.audioProducer) {
        follower = threads.audioProducer;
    } else if (progressFollowsAudio && threads.movieSoundProducer) {
        follower = threads.movieSoundProducer;
    }
    if (follower) {
        follower->SetProgressHandler(fProgressHandler.get());
        fProgressAttached = true;
    }
}

// The producers begin before the demultiplexers that read them.
void CMediaConverter::ListSourceThreads(const SourceThreads& threads)
{
    if (threads.videoProducer) {
        // The asset is handed over in pass 1 only; in other passes the same producer runs without
        // it.
        if (fPassIndex == kMediaPass1)
            threads.videoProducer->SetMovieAsset(fMovieAsset);
        // A stream that is not encoded again gets its captions as it is read, in each pass alike; an
        // encoded one got them from the encoder.
        if (fVideoKind == kMediaInputElementary && !fVideoNeedsReEncoding)
            if (std::unique_ptr<CClosedCaptionInserter> captions = MakeClosedCaptions())
                threads.videoProducer->SetClosedCaptions(std::move(captions));
        InitializeAndList(threads.videoProducer);
    }
    if (threads.subpictureProducer)
        InitializeAndList(threads.subpictureProducer);
    if (threads.audioProducer)
        InitializeAndList(threads.audioProducer);
    if (threads.moviePictureProducer)
        InitializeAndList(threads.moviePictureProducer);
    if (threads.movieSoundProducer)
        InitializeAndList(threads.movieSoundProducer);
    // Captions go to whichever thread puts out the plain video stream: the producer for an
    // elementary file, the demultiplexer for a multiplexed one. They are set before the thread is
    // initialised.
    if (threads.videoDemuxer) {
        if (!fVideoNeedsReEncoding)
            if (std::unique_ptr<CClosedCaptionInserter> captions = MakeClosedCaptions())
                threads.videoDemuxer->SetClosedCaptions(std::move(captions));
        InitializeAndList(threads.videoDemuxer);
    }
    // A thread listed twice would be initialised and started twice. When one demultiplexer serves
    // both streams, StartAudioSource leaves audioDemuxer null; the comparison covers the case
    // where both fields name the same thread.
    if (threads.audioDemuxer && threads.audioDemuxer != threads.videoDemuxer)
        InitializeAndList(threads.audioDemuxer);
}

// The producer comes back adopted but not yet listed. The caller must first give it its queue and
// then have it initialised, either through ListSourceThreads or directly as StartOtherSoundTracks
// does.
CQTPCMProducer* CMediaConverter::NewMovieSoundProducer(const TFSSpec& movie, const TMediaSettingsAudio& audio,
                                                       int32_t track)
{
    auto* producer = new CQTPCMProducer();
    AdoptThread(producer);
    // With the sample rate as time scale, one unit is one sample: at 48000 Hz a start of 180000
    // ticks becomes sample 96000. The step passed below is then one second of sound.
    producer->SetTimeScale(std::max(audio.mSampleRate, 1));
    SetProducerMovie(*producer, movie, 0, 0, std::max(audio.mSampleRate, 1), fStartTime, fEndTime);
    producer->SetSoundOutput(audio.mSampleRate, audio.mChannels, audio.mBitsPerSample,
                             audio.mSampleFormatFlags);
    // The track asked for, where the library would take the one it thinks best.
    producer->SetSoundTrack(track);
    return producer;
}

std::vector<CMediaEncoderBufferQueues*> CMediaConverter::StartOtherSoundTracks(bool fromPass2Files)
{
    // Holds one queue for each entry of fOtherSoundTracks, in the same order. StartMuxer numbers
    // the queues by position and lists the settings in the order of fOtherSoundTracks, so skipping
    // a track here would pair sound with the wrong settings.
    std::vector<CMediaEncoderBufferQueues*> encoded;
    for (OtherSoundTrack& other : fOtherSoundTracks) {
        // The files are already coded, so a plain file producer is enough. The buffers are typed
        // as MPEG audio even where the track was coded in AC-3.
        if (fromPass2Files) {
            auto* producer =
                new CFileProducer(&other.pass2File, kMediaBufferMPEGAudio, kFileInputBufferSize, 0, 0);
            AdoptThread(producer);
            encoded.push_back(MakeQueue(kFileInputBufferSize, kFileInputBuffers, kMediaBufferMPEGAudio));
            producer->SetQueues(encoded.back());
            InitializeAndList(producer);
            continue;
        }
        // Each further track reads the movie through a producer of its own. The samples go through
        // an encoder into a queue that carries the track's pass 2 file, which the branch above
        // reads later.
        CQTPCMProducer* producer = NewMovieSoundProducer(fAudioInput, other.settings, other.libraryTrack);
        CMediaEncoderBufferQueues* samples =
            MakeQueue(kMovieSampleBufferSize, kMovieSampleBuffers, kMediaBufferPCM);
        producer->SetQueues(samples);
        CMediaEncoder* encoder = NewSoundEncoder(other.settings);
        AdoptThread(encoder);
        encoded.push_back(MakeQueue(other.settings.mSTDBufferSize, kEncodedBuffers,
                                    EncodedSoundType(other.settings), &other.pass2File, 0));
        encoder->SetSrcQueues(samples);
        encoder->SetDstQueues(encoded.back());
        InitializeAndList(producer);
        InitializeAndList(encoder);
    }
    return encoded;
}

std::unique_ptr<CClosedCaptionInserter> CMediaConverter::MakeClosedCaptions() const
{
    // Null is the normal answer for a job without captions, and callers then set nothing. The
    // frame rate test also guards the division below.
    if (!fMovieAsset || fExporter || fSettings.mSystemType != kMediaSettingsSystemDVD ||
        fSettings.mVideo.mFrameRate <= 0 || fSettings.mVideo.mStillPicture)
        return nullptr;
    std::vector<ClosedCaptionSample> samples;
    fMovieAsset->GetClosedCaptionSamples(samples);
    if (samples.empty())
        return nullptr;
    // The length of a picture in 90 kHz ticks, rounded down: 29970 gives 3003 and 25000 gives
    // 3600. Each call builds a new inserter because the receiving thread takes it over.
    const int64_t frameTicks = 90000000 / fSettings.mVideo.mFrameRate;
    return std::make_unique<CClosedCaptionInserter>(samples, frameTicks);
}

void CMediaConverter::StartVideoDecoder(CMediaEncoderBufferQueues* videoQueue,
                                        CMediaEncoderBufferQueues** decodedQueue)
{
    const FileMediaInfo& info = fVideoInfo->MediaInfo();
    const int32_t outputDuration =
        fSettings.mVideo.mFrameRate > 0 ? 90000000 / fSettings.mVideo.mFrameRate : 0;
    // Every picture is decoded, whatever the container: a stream cut down to its I pictures would last a
    // fraction of its time.
    constexpr bool kKeyPicturesOnly = false;
    // Our encoder codes 4:2:0, which the decoder gives as the stream has it; packed 4:2:2 would resample
    // the chroma down and up again, a field at a time where the stream is interlaced. The exporters'
    // encoders code 4:2:0 as well.
    const MediaEncoderBufferType layout = kMediaBufferYUV420;
    auto* decoder = new CMPEGVideoMediaDecoder(info, fSettings, fExporter.get(), info.mVideo.mFrameDuration,
                                               outputDuration, layout, kKeyPicturesOnly);
    AdoptThread(decoder);
    decoder->SetSrcQueues(videoQueue);
    // A caller that wants no pictures passes null. The decoder then runs without a destination
    // queue, and the widescreen hints are not set either.
    if (!decodedQueue) {
        decoder->SetDryRun(true);
    } else {
        decoder->SetDryRun(false);
        *decodedQueue = MakeQueue(
            CMediaEncoder::GetBytesPerYUVFrame(layout, fSettings.mVideo.mWidth, fSettings.mVideo.mHeight),
            kDecodedPictureBuffers, layout);
        decoder->SetDstQueues(*decodedQueue);
        if (fVideoInfo->IsWideScreen())
            decoder->SetIsWideScreen(true);
        if (fSettings.mVideo.mAspect16x9)
            decoder->SetDestIsWideScreen(true);
    }
    InitializeAndList(decoder);
}

void CMediaConverter::StartAudioDecoder(CMediaEncoderBufferQueues* audioQueue,
                                        CMediaEncoderBufferQueues** decodedQueue)
{
    const TMediaSettingsAudio& target = fSettings.mAudio;
    const FileAudioInfo& source = fAudioInfo->MediaInfo().mAudio;
    // A source that does not state its depth is taken as 16 bits.
    const int32_t sourceBits = source.mBitsPerSample != 0 ? source.mBitsPerSample : 16;
    // Rate, channels, depth and sample layout must all agree to do without resampling. A 44100 Hz
    // source for a 48000 Hz disc needs it even if all else matches.
    const bool resample = !(source.mSampleRate == target.mSampleRate &&
                            source.mChannels == target.mChannels && sourceBits == target.mBitsPerSample &&
                            target.mSampleFormatFlags == kMediaSettingsPCMFlagsSignedBigPacked);
    const TFSSpec* file =
        target.mFormat == kMediaSettingsAudioFormatLPCM && !fExporter ? &fPass2AudioFile : nullptr;
    const uint32_t header = target.mLargeLPCM ? 0 : kLPCMHeaderBytes;

    // The samples already have the target's form, so no thread is added and only the LPCM file, if
    // one is due, is attached to the existing queue. *decodedQueue is not written on this path, so
    // the caller has to keep using audioQueue.
    if (fAudioKind == kMediaInputMovie || DecodedByProducer(fAudioInfo.get())) {
        if (file && audioQueue)
            audioQueue->SetDumpSpec(file, header);
        return;
    }
    const uint32_t format = source.mFormat != 0 ? source.mFormat : fAudioInfo->GetMediaFormat();
    const bool mpeg = OneOf(format, kMPEGAudioFormats);
    const bool ac3 = format == kMediaAC3;
    // The AC-3 decoder is built for the target's rate and channels and its output is treated as
    // 16-bit, so only another depth or sample layout calls for a resampler. For the other formats
    // the source's own figures decide.
    const bool needResampler = ac3 ? (target.mBitsPerSample != 16 ||
                                      target.mSampleFormatFlags != kMediaSettingsPCMFlagsSignedBigPacked)
                                   : resample;
    // Plain samples that already match the target pass straight through, as above. Past this point
    // at least one of decoder and resampler exists, which the connecting code below relies on.
    if (!mpeg && !ac3 && !needResampler) {
        if (file && audioQueue)
            audioQueue->SetDumpSpec(file, header);
        return;
    }
    const int32_t size = SampleBufferSize(target);
    *decodedQueue = MakeQueue(size, kSampleBuffers, kMediaBufferPCM, file, header);
    CMediaEncoder* decoder = nullptr;
    if (mpeg)
        decoder = new CMPEGAudioMediaDecoder(target.mSampleRate, target.mChannels);
    else if (ac3)
        decoder = new CAC3AudioMediaDecoder(target.mSampleRate, target.mChannels);
    CMediaEncoder* resampler = nullptr;
    if (needResampler) {
        const int32_t rate = ac3 ? target.mSampleRate : source.mSampleRate;
        const int32_t channels = ac3 ? target.mChannels : source.mChannels;
        const int32_t bits = ac3 ? 16 : sourceBits;
        resampler = new CAudioResampleEncoder(rate, channels, bits, kMediaSettingsPCMFlagsSignedBigPacked,
                                              target.mSampleRate, target.mChannels, target.mBitsPerSample,
                                              target.mSampleFormatFlags);
    }
    if (decoder) {
        AdoptThread(decoder);
        decoder->SetSrcQueues(audioQueue);
    }
    if (resampler)
        AdoptThread(resampler);
    if (decoder && resampler) {
        // With both stages the order is source, decoder, this queue, resampler, result. An AC-3
        // source for a 24-bit target takes this route. The queue gets no file, because its samples
        // are not yet in the target's form; the file belongs to *decodedQueue.
        CMediaEncoderBufferQueues* between = MakeQueue(size, kSampleBuffers, kMediaBufferPCM);
        decoder->SetDstQueues(between);
        resampler->SetSrcQueues(between);
        resampler->SetDstQueues(*decodedQueue);
    } else if (decoder) {
        decoder->SetDstQueues(*decodedQueue);
    } else {
        // Reached with a resampler only, since the case without either stage has returned earlier.
        resampler->SetSrcQueues(audioQueue);
        resampler->SetDstQueues(*decodedQueue);
    }
    if (decoder)
        InitializeAndList(decoder);
    if (resampler)
        InitializeAndList(resampler);
}

void CMediaConverter::StartEncoders(CMediaEncoderBufferQueues* videoQueue,
                                    CMediaEncoderBufferQueues* audioQueue,
                                    CMediaEncoderBufferQueues* subpictureQueue,
                                    CMediaEncoderBufferQueues** encodedVideo,
                                    CMediaEncoderBufferQueues** encodedAudio,
                                    CMediaEncoderBufferQueues** encodedSubpicture)
{
    if (fHasVideo && encodedVideo) {
        // Passing the queue through means the result is the very same object as the input. An
        // exporter always gets this, since it does its own coding.
        if (!fVideoNeedsReEncoding || fExporter) {
            *encodedVideo = videoQueue;
        } else {
            *encodedVideo = MakeQueue(fSettings.mVideo.mSTDBufferSize, kEncodedBuffers, kMediaBufferMPEGVideo,
                                      &fPass2VideoFile, 0);
            // The encoder's output queue carries the pass 2 file, so what goes to the multiplexer
            // in this pass is also kept for the next one.
            auto* encoder = new CMPEGVideoMediaEncoderNano(fSettings.mVideo);
            AdoptThread(encoder);
            if (std::unique_ptr<CClosedCaptionInserter> captions = MakeClosedCaptions())
                encoder->SetClosedCaptions(std::move(captions));
            encoder->SetSrcQueues(videoQueue);
            encoder->SetDstQueues(*encodedVideo);
            InitializeAndList(encoder);
        }
    }
    if (fHasAudio && encodedAudio) {
        // LPCM passes through even when it is marked for encoding: the decoder stage has already
        // produced its final samples and attached the file.
        if (!fAudioNeedsReEncoding || fExporter ||
            fSettings.mAudio.mFormat == kMediaSettingsAudioFormatLPCM) {
            *encodedAudio = audioQueue;
        } else {
            CMediaEncoder* encoder = NewSoundEncoder(fSettings.mAudio);
            AdoptThread(encoder);
            *encodedAudio = MakeQueue(fSettings.mAudio.mSTDBufferSize, kEncodedBuffers,
                                      EncodedSoundType(fSettings.mAudio), &fPass2AudioFile, 0);
            encoder->SetSrcQueues(audioQueue);
            encoder->SetDstQueues(*encodedAudio);
            InitializeAndList(encoder);
        }
    }
    if (encodedSubpicture)
        *encodedSubpicture = subpictureQueue;
}

void CMediaConverter::StartMuxer(CMediaEncoderBufferQueues* video, CMediaEncoderBufferQueues* audio,
                                 const std::vector<CMediaEncoderBufferQueues*>& otherAudio,
                                 CMediaEncoderBufferQueues* subpicture, CMediaEncoderBufferQueues* output,
                                 int64_t expectedSize, Int64* size, int32_t sequenceEndCount,
                                 const uint8_t* sequenceEndData)
{
    auto* muxer = new CMediaMuxerMulti(&fSettings, expectedSize, size);
    AdoptThread(muxer);
    // A dry run, which has no output, reports nothing from here; in that pass the handler is left
    // to the producer chosen by FollowProgress.
    if (output && fProgressHandler)
        muxer->SetProgressHandler(fProgressHandler.get());
    if (fChapterSpec.count != 0)
        muxer->SetChapterSpec(fChapterSpec);
    // The second argument identifies the stream: 0 for video, 1 for the chosen sound, 2 for
    // subpictures, and kFirstOtherAudioSource onwards for further sound tracks. Sound and
    // subpictures are connected only if the job has them.
    muxer->SetSrcQueues(video, 0);
    if (fHasAudio)
        muxer->SetSrcQueues(audio, 1);
    if (fHasSubpicture)
        muxer->SetSrcQueues(subpicture, 2);
    for (size_t i = 0; i < otherAudio.size(); ++i)
        muxer->SetSrcQueues(otherAudio[i], uint8_t(CMediaMuxerMulti::kFirstOtherAudioSource + i));
    std::vector<TMediaSettingsAudio> otherSettings;
    for (const OtherSoundTrack& other : fOtherSoundTracks)
        otherSettings.push_back(other.settings);
    muxer->SetOtherSoundSettings(std::move(otherSettings));
    muxer->SetDstQueues(output);
    muxer->SetCutNote(fConvertsCutInputs ? &fInputCutAtMilliseconds : nullptr);
    // The multiplexer's thread calls back into this object for navigation packs, so the job must
    // outlive the thread.
    muxer->SetNV_PCKClient(this);
    muxer->AddSequenceEndCodes(sequenceEndCount, sequenceEndData);
    muxer->SetDoSystemHeader(fWriteSystemHeader);
    muxer->SetDoISOEndCode(fISOEndCode);
    // Start times count only for a run that writes output, and only if both are known. A negative
    // value in either leaves the multiplexer without them.
    if (output && fFirstVideoTime >= 0 && fFirstAudioTime >= 0)
        muxer->SetFirstPTS(fFirstVideoTime, fFirstAudioTime);
    InitializeAndList(muxer);
}

void CMediaConverter::StartExportSource(CMediaEncoderBufferQueues* video, CMediaEncoderBufferQueues* audio)
{
    // A thread made by this job is set going only now; one supplied from elsewhere is left as it
    // is.
    if (fExportThreadMadeHere && fExportThread)
        fExportThread->Resume();
    // A stopped export stops the producers too: one waiting for room in a queue that nobody reads any
    // more would otherwise wait for ever.
    for (CMediaEncoderBufferQueues* queue : {video, audio})
        if (queue)
            queue->SetCancelCheck(fExporter.get());
    // The data source gets the addresses of the two members that StartMuxer reads as first
    // presentation times.
    auto* source = new CVeskoExporterDataSource(fExportThread, &fFirstVideoTime, &fFirstAudioTime);
    AdoptThread(source);
    source->SetSrcQueues(fExporter->IsUsingVideo() ? video : nullptr, 0);
    if (fHasAudio)
        source->SetSrcQueues(audio, 1);
    // The graph ends at this thread: it takes the place of the multiplexer and uses the same
    // source numbers, 0 for video and 1 for sound.
    source->SetDstQueues(nullptr);
    InitializeAndList(source);
}

void CMediaConverter::StartScanner(const TFSSpec& file)
{
    // The scanner is given the file itself and no queues, so it is the only thread this function
    // adds. It has the same navigation client as the multiplexer, which lets a finished stream
    // report its units to the job in the same way.
    auto* scanner = new CMediaScanner(file);
    AdoptThread(scanner);
    scanner->SetProgressHandler(fProgressHandler.get());
    scanner->SetNV_PCKClient(this);
    InitializeAndList(scanner);
}
