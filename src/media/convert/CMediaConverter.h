#pragma once

#include "core/types/Int64.h"
#include "core/types/LongRect.h"
#include "core/types/TFSSpec.h"
#include "media/convert/mpeg/MediaChapterSpec.h"
#include "media/convert/probe/CMediaReader.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/threads/CFileProducer.h"
#include "media/convert/threads/CMediaMuxerNV_PCKClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class CBigFile;
class CFileInfo;
class CMediaConverterDataConsumer;
class CMediaConverterProgressHandler;
class CMediaConverterSupervisor;
class CMediaCancelCheck;
class CMediaEncoderBufferQueues;
class CMediaThread;
class CMuxerInfoClient;
class CProgressIndicator;
class CQTPCMProducer;
class CQTProducer;
class CQTPCMProducer;
class CQTYUVProducer;
class CMediaDemuxer;
class CVeskoExporter;
class CVeskoExportThread;
class CClosedCaptionInserter;
class IMediaConverterAsset;
class LException;
namespace platform::media {
class MediaFile;
}
struct FileAudioInfo;

// How an input is read.
enum MediaConverterInputKind : int32_t {
    kMediaInputNone = 0,
    kMediaInputMovie = 1,       // decoded by the movie layer
    kMediaInputProgram = 2,     // an MPEG program stream, demultiplexed
    kMediaInputElementary = 3,  // an elementary stream, or a sound file
    kMediaInputTransport = 4,   // an MPEG-2 transport stream, demultiplexed
};

// The most sound tracks each disc's stream carries.
int32_t MostSoundTracksOf(int32_t systemType);

// A movie's sound track that goes into the stream beside the chosen one, coded as `settings`.
struct FurtherSoundTrack {
    MediaSoundTrack track;
    int32_t streamId = 0;  // as the source's own list has it
    TMediaSettingsAudio settings;
};

// The tracks of `tracks` (as the source describes them) that a stream of `settings` may carry beside track
// `chosen`, in order, `most` at most, each in its own coding where the disc allows it: none where the chosen
// sound is not coded in AC-3 or MPEG audio. A track of another program belongs with that program's
// pictures and is left out.
std::vector<FurtherSoundTrack> FurtherSoundTracks(std::span<const FileAudioInfo> tracks, int32_t chosen,
                                                  const TMediaSettingsSystem& settings,
                                                  size_t most = SIZE_MAX);

// Which pass runs.
enum MediaConverterPass : int32_t {
    kMediaPassIdle = -1,
    kMediaPass0 = 0,
    kMediaPass1 = 1,
    kMediaPass2 = 2,
    kMediaPassScanning = 3,
};

// One conversion: a movie, an MPEG stream, a recording, a picture or byte ranges of DVD VOBs, with an
// optional separate audio file and subpicture stream, into an MPEG-1 system stream or MPEG-2 program
// stream for the settings, or into an exporter. Pass 1 re-encodes what does not comply into
// intermediate files and multiplexes without output to learn the size and the unit table; pass 2
// multiplexes into a data consumer, or, pulled by a reader, into a queue (the virtual pass 2). Each
// pass builds a thread graph, and the caller's thread waits for it, serving the event loop.
//
// All operations belong to one thread (the caller's); the worker threads reach the job only through
// the navigation-pack client and the export calls, whose state is atomic or locked.
class CMediaConverter : public CMediaMuxerNV_PCKClient {
public:
    CMediaConverter();
    ~CMediaConverter() override;
    CMediaConverter(const CMediaConverter&) = delete;
    CMediaConverter& operator=(const CMediaConverter&) = delete;

    // Navigation-pack client.
    void PutNV_PCK_Info(MediaInformationEntry* entry) override;
    bool GetNV_PCK_Data(unsigned char* sector) override;
    CMediaInformation* GetMediaInformation() override;

    // Inputs and settings.
    virtual void SetVideoTFSSpec(const TFSSpec* file, const CFileInfo* description, bool singleFrame);
    virtual void SetAudioTFSSpec(const TFSSpec* file, const CFileInfo* description);
    virtual void SetSubpictureTFSSpec(const TFSSpec* file);
    virtual void SetFileRanges(const std::vector<OffsetSizePair>& ranges);
    virtual void SetupForExport(const TFSSpec& file, IMediaConverterAsset* asset);
    virtual TFSSpec GetFSSpecForExport() const;
    virtual IMediaConverterAsset* GetExportedAsset() const;
    // Runs pass 1 until the export thread is done, then stops the pass's threads and waits for the
    // export thread's end. Throws the export's failure, the writer's own before the decoders' stop;
    // -128 when it was cancelled, also when the exporter was cancelled before the job began.
    virtual void DoExport(const TCFString& name);
    virtual void SetMovieAsset(IMediaConverterAsset* asset);
    virtual void SetAudioStreamIndex(int32_t index);
    virtual void SetStartTime90000(int64_t time);
    virtual void SetEndTime90000(int64_t time);
    virtual int64_t GetStartTime90000() const;
    virtual int64_t GetEndTime90000() const;
    virtual void SetDoSystemHeader(bool write);
    virtual void SetDoISOEndCode(int32_t code);
    virtual void SetSettings(const TMediaSettingsSystem& settings);
    virtual const TMediaSettingsSystem& GetSettings() const;
    virtual void SetProgressIndicator(CProgressIndicator* indicator, int32_t base);
    virtual void SetDataConsumer(CMediaConverterDataConsumer* consumer);
    virtual void SetMuxerInfoClient(CMuxerInfoClient* client);
    virtual void SetNV_PCKInfoTFSSpec(const TFSSpec* file);
    virtual void SetNV_PCKDataTFSSpec(const TFSSpec* file);

    // Decisions, temporary names and pass times.
    virtual void DoPrepare();
    virtual void SetForceReEncoding(bool force);
    virtual bool GetVideoNeedsReEncoding() const;
    virtual bool GetAudioNeedsReEncoding() const;
    virtual void ClearVideoNeedsReEncoding();
    virtual void ClearAudioNeedsReEncoding();
    virtual void SetTimeForPass0(int32_t time);
    virtual void SetTimeForPass1(int32_t time);
    virtual void SetTimeForPass2(int32_t time);
    virtual int32_t GetTimeForPass0() const;
    virtual int32_t GetTimeForPass1() const;
    virtual int32_t GetTimeForPass2() const;
    virtual int32_t GetTimeForScanning(int64_t size) const;

    // The passes.
    virtual void DoPass0();
    virtual void DoPass1(int32_t sequenceEndCount, const uint8_t* sequenceEndData, bool keepTemporaryFiles);
    virtual int64_t GetMediaSize() const;
    virtual TFSSpec GetPass2VideoSpec() const;
    virtual TFSSpec GetPass2AudioSpec() const;
    virtual void DoPass2(int32_t sequenceEndCount, const uint8_t* sequenceEndData);
    virtual void DoScanning(const TFSSpec& file, int64_t size);
    virtual void StartVirtualPass2();
    // Exactly `length` bytes of the pass-2 stream, in order; throws -39 when the stream ends first,
    // 'asrt' once it has ended, and the failing thread's code when the pass broke down.
    virtual void ReadVirtualPass2(void* buffer, int32_t length);
    virtual void EndVirtualPass2();
    virtual CMediaConverterSupervisor* GetSupervisor() const;
    virtual void SetChapterSpec(const MediaChapterSpec& spec);
    virtual MediaChapterSpec GetChapterSpec() const;
    // The job owns the exporter.
    virtual void SetExporter(CVeskoExporter* exporter);
    virtual CVeskoExporter* GetExporter() const;
    // From the export thread.
    virtual void SetExportDone();
    virtual void AdvanceExportPassIndex();
    // Ends the pass's threads and releases the pass's objects.
    virtual void Cleanup();

    // The thread graph.
    virtual std::unique_ptr<platform::media::MediaFile> OpenVideoMovie(const TFSSpec& file);
    virtual void StartSourceQueues(const TFSSpec& videoFile, const TFSSpec& audioFile,
                                   const TFSSpec& subpictureFile, CMediaEncoderBufferQueues** videoQueue,
                                   CMediaEncoderBufferQueues** audioQueue,
                                   CMediaEncoderBufferQueues** subpictureQueue, bool progressFollowsVideo,
                                   bool progressFollowsAudio, const std::vector<OffsetSizePair>& ranges);
    // The movie asset's captions for a DVD's video stream, or null when there are none to carry.
    std::unique_ptr<CClosedCaptionInserter> MakeClosedCaptions() const;
    virtual void StartVideoDecoder(CMediaEncoderBufferQueues* videoQueue,
                                   CMediaEncoderBufferQueues** decodedQueue);
    virtual void StartAudioDecoder(CMediaEncoderBufferQueues* audioQueue,
                                   CMediaEncoderBufferQueues** decodedQueue);
    virtual void StartEncoders(CMediaEncoderBufferQueues* videoQueue, CMediaEncoderBufferQueues* audioQueue,
                               CMediaEncoderBufferQueues* subpictureQueue,
                               CMediaEncoderBufferQueues** encodedVideo,
                               CMediaEncoderBufferQueues** encodedAudio,
                               CMediaEncoderBufferQueues** encodedSubpicture);
    // Gives a movie producer its movie and the stretch to convert, in the producer's time units.
    virtual void SetProducerMovie(CQTProducer& producer, const TFSSpec& movie, int32_t width, int32_t height,
                                  int64_t step, int64_t start, int64_t end);
    virtual void StartThreads();
    virtual void WaitForCompletion();
    // A job's failure that says only that a file ended early gets the words the user needs: which of
    // the inputs it was, by `name` (what the user sees it as).
    static void NameTheInputThatEndedEarly(LException& failure, const TCFString& name);

    // Names of the intermediate encoded streams in the converted-items folder.
    static TFSSpec GetTempVideoTFSSpec(const TFSSpec& source, const TMediaSettingsVideo& settings,
                                       int64_t start, int64_t end);
    static TFSSpec GetTempAudioTFSSpec(const TFSSpec& source, const TMediaSettingsAudio& settings,
                                       int32_t streamIndex, int64_t start, int64_t end);
    // Where the samples of a sound file lie and how they are swapped into big-endian order.
    static void GetSoundDataBounds(const TFSSpec& file, int64_t& start, int64_t& size,
                                   eMediaProducerDataSwapType& swap);

    // Read access for the graph and for tests.
    int32_t GetPassIndex() const { return fPassIndex; }
    int32_t GetVideoKind() const { return fVideoKind; }
    int32_t GetAudioKind() const { return fAudioKind; }
    bool GetSameMuxedFile() const { return fSameMuxedFile; }
    // The stream's sound tracks in their order, the chosen one first; known after DoPrepare.
    std::vector<MediaSoundTrack> GetSoundTracks() const;
    // The sound tracks of the source's own program that the stream does not carry (more than the disc
    // holds, or of a coding it cannot take), for the user to be told; known after DoPrepare.
    std::vector<MediaSoundTrack> GetLeftOutSoundTracks() const;
    // The languages of the movie's subtitle tracks, which no disc's stream is made with.
    std::vector<uint32_t> GetLeftOutSubtitleLanguages() const;
    int64_t GetPass2Size() const { return fPass2Size; }
    const std::vector<CMediaThread*>& GetPassThreads() const { return fPassThreads; }
    // Whether a movie file cut off short of its declared length is converted as far as it goes rather
    // than failing the pass; off by default, for a disc whose plan took the declared length.
    void SetConvertsCutInputs(bool converts) { fConvertsCutInputs = converts; }
    // Where such a file ends, in milliseconds; -1 for a file that is whole.
    int64_t InputCutAtMilliseconds() const { return fInputCutAtMilliseconds.load(); }

protected:
    // Puts a new thread under the pass's controller, initialises it (a non-zero result is thrown)
    // and lists it to be started.
    void AddThread(CMediaThread* thread);
    // Only adds it to the controller; the caller initialises and lists it in its own order.
    void AdoptThread(CMediaThread* thread);
    void InitializeAndList(CMediaThread* thread);

    // The threads that read one pass's inputs: the producers and the demultiplexers that split what
    // they read. Those a pass does not need stay null.
    struct SourceThreads {
        CFileProducer* videoProducer = nullptr;
        CMediaProducer* audioProducer = nullptr;
        CFileProducer* subpictureProducer = nullptr;
        CQTYUVProducer* moviePictureProducer = nullptr;
        CQTPCMProducer* movieSoundProducer = nullptr;
        CMediaDemuxer* videoDemuxer = nullptr;
        CMediaDemuxer* audioDemuxer = nullptr;
    };
    // The transport streams' packet ids of the sources, or kNoPID.
    struct SourcePIDs {
        int32_t video = 0;
        int32_t audio = 0;
        int32_t vbi = 0;
    };
    void StartVideoSource(const TFSSpec& videoFile, CMediaEncoderBufferQueues** videoQueue,
                          const SourcePIDs& pids, const std::vector<OffsetSizePair>& ranges,
                          SourceThreads& threads);
    void StartAudioSource(const TFSSpec& audioFile, CMediaEncoderBufferQueues** audioQueue,
                          const SourcePIDs& pids, const std::vector<OffsetSizePair>& ranges,
                          SourceThreads& threads);
    void StartSubpictureSource(const TFSSpec& subpictureFile, CMediaEncoderBufferQueues** subpictureQueue,
                               SourceThreads& threads);
    void FollowProgress(const SourceThreads& threads, CMediaEncoderBufferQueues** videoQueue,
                        bool progressFollowsVideo, bool progressFollowsAudio);
    void ListSourceThreads(const SourceThreads& threads);
    CMediaEncoderBufferQueues* MakeQueue(int32_t bufferSize, int32_t bufferCount, MediaEncoderBufferType type,
                                         const TFSSpec* file = nullptr, uint32_t headerSize = 0);

private:
    void StartPass(int32_t passIndex, int32_t progressTotal);
    // The multiplexer of a pass: `output` none for pass 1's dry run.
    void StartMuxer(CMediaEncoderBufferQueues* video, CMediaEncoderBufferQueues* audio,
                    const std::vector<CMediaEncoderBufferQueues*>& otherAudio,
                    CMediaEncoderBufferQueues* subpicture, CMediaEncoderBufferQueues* output,
                    int64_t expectedSize, Int64* size, int32_t sequenceEndCount,
                    const uint8_t* sequenceEndData);
    void StartExportSource(CMediaEncoderBufferQueues* video, CMediaEncoderBufferQueues* audio);
    // Until the export thread is done, serving the main thread's requests meanwhile.
    void WaitForExportThread();
    // Waits for the export thread to be done, ends the pass's threads, lets the export thread go and
    // waits until it has ended: nothing that it uses is freed before. Never throws.
    void EndExportThread() noexcept;
    // The failure the export thread ended with, when there is one and `cancelToo` or it is no cancel.
    void ThrowExportResult(bool cancelToo) const;
    void StartScanner(const TFSSpec& file);
    // A stream's own reader reads the whole file or the byte ranges given; only the movie reader seeks to
    // a time. A part of a stream chosen by its times alone, to be encoded, is read through the latter.
    int32_t KindToRead(int32_t streamKind, bool reEncodes) const;
    void DecideVideo();
    void DecideAudio();
    void DecideOtherSoundTracks();
    // Keeps the picture's rate within what the system's packs carry beside every sound track.
    void FitVideoBesideSound();
    // The other tracks of a movie: in pass 1 each decoded and encoded into its file, in pass 2 read
    // from it, and multiplexed beside the chosen one.
    std::vector<CMediaEncoderBufferQueues*> StartOtherSoundTracks(bool fromPass2Files);
    // A producer of the movie's `track` in the samples `audio` asks for, adopted by the pass.
    CQTPCMProducer* NewMovieSoundProducer(const TFSSpec& movie, const TMediaSettingsAudio& audio,
                                          int32_t track);
    void NamePass2Files();
    void ComputePassTimes();
    bool ProgressFollowsVideo() const;
    void BuildPass2Graph(CMediaEncoderBufferQueues** output, int32_t sequenceEndCount,
                         const uint8_t* sequenceEndData);
    void SwitchReEncodedToElementary();
    void WriteLPCMContainer();
    void ThrowPassError();
    void OpenNavigationInfoFile();
    bool OpenNavigationDataFile();
    int32_t LPCMHeaderSize() const;
    const TFSSpec* LPCMOutputFile() const;
    bool IsDecodedBySoundFileProducer() const;

    std::unique_ptr<CFileInfo> fVideoInfo;
    std::unique_ptr<CFileInfo> fAudioInfo;
    bool fHasVideo = false;
    bool fHasAudio = false;
    bool fHasSubpicture = false;
    TFSSpec fVideoInput;
    TFSSpec fAudioInput;
    TFSSpec fSubpictureInput;
    bool fSingleFrame = false;
    std::vector<OffsetSizePair> fFileRanges;
    TFSSpec fExportFile;
    IMediaConverterAsset* fExportedAsset = nullptr;
    CVeskoExportThread* fExportThread = nullptr;
    int32_t fExportThreadID = 0;
    bool fExportThreadMadeHere = false;
    std::unique_ptr<CVeskoExporter> fExporter;
    std::atomic<bool> fExportDone{false};
    std::atomic<int32_t> fExportPassIndex{1};
    TMediaSettingsSystem fSettings;
    CProgressIndicator* fProgressIndicator = nullptr;
    CMediaConverterDataConsumer* fDataConsumer = nullptr;
    CMuxerInfoClient* fMuxerInfoClient = nullptr;
    int32_t fProgressBase = 0;
    std::unique_ptr<CMediaConverterSupervisor> fSupervisor;
    std::unique_ptr<CMediaConverterProgressHandler> fProgressHandler;
    TFSSpec fPass2VideoFile;
    TFSSpec fPass2AudioFile;
    // A movie's sound tracks besides the chosen one that the stream carries too.
    struct OtherSoundTrack {
        MediaSoundTrack track;
        // Which of the file's sound tracks the media libraries decode for it, in their order.
        int32_t libraryTrack = 0;
        TMediaSettingsAudio settings;
        TFSSpec pass2File;
    };
    std::vector<OtherSoundTrack> fOtherSoundTracks;
    TFSSpec fCurrentInput;
    TFSSpec fNavInfoFile;
    bool fHasNavInfoFile = false;
    TFSSpec fNavDataFile;
    bool fHasNavDataFile = false;
    std::unique_ptr<CBigFile> fNavInfoFileObject;
    std::unique_ptr<CBigFile> fNavDataFileObject;
    bool fNavDataFileTried = false;
    int32_t fAudioStreamIndex = 0;
    Int64 fMediaSize = 0;
    Int64 fPass2Size = 0;
    int64_t fStartTime = 0;
    int64_t fEndTime = 0;
    int64_t fFirstVideoTime = 0;
    int64_t fFirstAudioTime = 0;
    int32_t fVideoKind = kMediaInputNone;
    int32_t fAudioKind = kMediaInputNone;
    bool fSameMuxedFile = false;
    // Pass 1 demultiplexes the picture and sound of one file together, dropping the GOPs whose sound
    // is lost and the sound of the GOPs it drops: a pass that reads one of them from the source again
    // follows the other too, so that it keeps the GOPs and sound that pass 1 laid out.
    bool fSourceKeptInStep = false;
    bool fVideoNeedsReEncoding = true;
    bool fAudioNeedsReEncoding = true;
    bool fForceReEncoding = false;
    bool fProgressAttached = false;
    int32_t fTimeForPass0 = 0;
    int32_t fTimeForPass1 = 0;
    int32_t fTimeForPass2 = 0;
    std::atomic<int32_t> fPassIndex{kMediaPassIdle};
    bool fWriteSystemHeader = true;
    int32_t fISOEndCode = 0;
    // The muxer's thread adds entries while the caller may read the table: guarded.
    CMediaInformation fMediaInformation;
    std::mutex fNavigationLock;
    int64_t fSoundDataStart = 0;
    int64_t fSoundDataSize = 0;
    eMediaProducerDataSwapType fSwapType = kMediaProducerNoSwap;
    CMediaEncoderBufferQueues* fVirtualOutput = nullptr;
    // Lets a reader of the virtual pass 2 learn that the pass broke down.
    std::unique_ptr<CMediaCancelCheck> fFailureCheck;
    bool fVirtualOutputEnded = false;
    IMediaConverterAsset* fMovieAsset = nullptr;
    MediaChapterSpec fChapterSpec{};
    std::vector<CMediaThread*> fPassThreads;
    bool fCancelledForAsset = false;
    // Navigation data asked for but missing: the stream would carry padding in its navigation slots.
    std::atomic<bool> fNavigationDataMissing{false};
    std::atomic<int64_t> fInputCutAtMilliseconds{-1};
    bool fConvertsCutInputs = false;
};

// The navigation information file holds one record of this size per unit: the entry's fields in their
// order, big-endian, each 32 or 64 bits wide (the 8-bit working flag takes 32).
constexpr int32_t kMediaInformationRecordSize = 104;
void WriteMediaInformationRecord(const MediaInformationEntry& entry,
                                 std::span<uint8_t, kMediaInformationRecordSize> out);

// The box of a movie's pictures in a W x H target picture of display aspect `targetAspect`.
Rect ComputeMovieBox(int32_t width, int32_t height, double targetAspect, double sourceAspect,
                     int32_t sourceWidth, int32_t sourceHeight);

// Gives a finished ".tmp" encode its permanent name; throws the rename's failure and keeps the file.
void FinalizeTempFile(TFSSpec& file);
