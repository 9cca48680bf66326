#pragma once

#include "core/types/Int64.h"
#include "media/convert/mpeg/MediaChapterSpec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class BitIO;
class CMuxerInput;
class CSynchronizer;
class LXSharedQueue;

// The system clock reference in 27 MHz ticks, so that the packs' clock does not drift.
class CSCR27m {
public:
    static constexpr int64_t kTicksPer90k = 300;

    constexpr CSCR27m() = default;
    constexpr explicit CSCR27m(Int64 ticks) : fTicks(ticks) {}
    virtual ~CSCR27m() = default;
    CSCR27m(const CSCR27m&) = default;
    CSCR27m& operator=(const CSCR27m&) = default;
    CSCR27m& operator=(int64_t ticks)
    {
        fTicks = ticks;
        return *this;
    }
    CSCR27m operator-(const CSCR27m& other) const { return CSCR27m(fTicks - other.fTicks); }
    CSCR27m& operator+=(int64_t ticks)
    {
        fTicks += ticks;
        return *this;
    }

    virtual Int64 Get90k() const { return fTicks / kTicksPer90k; }
    virtual Int64 Get90kExt() const { return fTicks % kTicksPer90k; }
    virtual Int64 Get27m() const { return fTicks; }

private:
    int64_t fTicks = 0;
};

enum MuxerFormat : int32_t {
    kMuxerFormatMPEG1 = 0,  // the system stream of Video CDs
    kMuxerFormatMPEG2 = 1,  // the program stream of Super Video CDs and DVD title sets
};

enum MuxerInfoType : int32_t {
    kMuxerInfoStart = 1,
    kMuxerInfoEnd = 2,
    kMuxerInfoSector = 3,
    kMuxerInfoStreamSummary = 4,
};

// The flags of a sector report and of a stream summary.
namespace muxerinfo {
constexpr int32_t kDTSValid = 0x0001;
constexpr int32_t kPTSValid = 0x0002;
constexpr int32_t kVideo = 0x0004;
constexpr int32_t kAudio = 0x0008;
constexpr int32_t kFrameStart = 0x0010;
constexpr int32_t kKeyFrame = 0x0020;
constexpr int32_t kReferenceEnded = 0x0040;
constexpr int32_t kSceneChange = 0x0100;
constexpr int32_t kSystemHeader = 0x0200;
constexpr int32_t kNavPack = 0x0400;
constexpr int32_t kAudioReachesNavPack = 0x0800;
constexpr int32_t kSegmentEnd = 0x1000;
constexpr int32_t kClosedCaptions = 0x2000;
// With kReferenceEnded: how many reference pictures ended in the sector, up to the three a unit keeps.
constexpr int32_t kReferencesEndedShift = 16;
constexpr int32_t kReferencesEndedMask = 0x3 << kReferencesEndedShift;
constexpr int32_t kMostReferencesCounted = 3;
}  // namespace muxerinfo

using MuxerInfoFlags = int32_t;

// Where the finished sectors go.
class CMuxerOutput {
public:
    virtual ~CMuxerOutput() = default;
    // Where the next sector of `size` bytes may be made in place, for an output that takes sectors
    // without copying them: PutData is then given this place. Null where the muxer makes them itself.
    virtual uint8_t* GetSectorPlace(int32_t /*size*/) { return nullptr; }
    virtual int32_t PutData(const void* data, int32_t size) = 0;
    virtual int32_t Close() { return 0; }
};

// Told of every sector written; supplies the DVD navigation packs.
class CMuxerInfoClient {
public:
    static constexpr int32_t kNavPackSize = 2048;

    virtual ~CMuxerInfoClient() = default;
    virtual void AddMuxerInfo(MuxerInfoType, int32_t /*sectorSize*/, int32_t /*streamId*/, Int64 /*scr90k*/,
                              Int64 /*scrExtension*/, Int64 /*dts*/, Int64 /*pts*/, int32_t /*duration*/,
                              int32_t /*flags*/)
    {
    }
    // Fills a whole 2048-byte navigation pack and answers true, or answers false.
    virtual bool GetNV_PCK_Data(uint8_t* /*sector*/) { return false; }
};

// Interleaves one video stream, at most one subpicture stream and at most one audio stream into an
// MPEG program stream of fixed-size packs, one per sector, serving the inputs by a decoder buffer model.
class CMuxer {
public:
    static constexpr int32_t kDVDSectorSize = 2048;
    static constexpr int32_t kMaxSequenceEndCodes = 4;
    static constexpr int64_t kDefaultMaxSCRDistance = 30000;

    CMuxer(int32_t muxRate, int32_t packSize);
    virtual ~CMuxer();
    CMuxer(const CMuxer&) = delete;
    CMuxer& operator=(const CMuxer&) = delete;

    virtual void SetMPEGFormat(MuxerFormat format) { fFormat = format; }
    virtual void AddInput(CMuxerInput* input) { fInputs.push_back(input); }
    virtual void SetOutput(CMuxerOutput* output) { fOutput = output; }
    virtual void SetInfoClient(CMuxerInfoClient* client) { fInfoClient = client; }
    virtual void SetDoSystemHeader(bool on) { fWriteSystemHeaders = on; }
    virtual void SetDoISOEndCode(int32_t count) { fISOEndCodes = count; }
    virtual void UseSynchronizer(bool on, LXSharedQueue* first, LXSharedQueue* second);
    virtual void SetWriteEmptySectors(bool on) { fWriteEmptySectors = on; }
    virtual void SetUseNavPacks(bool on) { fUseNavPacks = on; }
    // A navigation pack that the info client cannot supply fails a stream written to an output (the
    // default). The measuring pass, which has no navigation data yet and discards its sectors, turns this
    // off (or sets no output): an empty sector then holds the pack's place.
    void SetNavPacksRequired(bool required) { fNavPacksRequired = required; }
    virtual void AddSequenceEndCodes(int32_t count, const unsigned char* ids);
    virtual void SetMaxSCRDistance(Int64 distance) { fMaxSCRDistance = distance; }
    virtual void SetVideoPTSDelta(Int64 delta) { fVideoPTSDelta = delta; }
    // Where the producers note that their source was cut short (its time, -1 while whole): once such a
    // stream's pictures have ended, the sound read ahead of them before the cut is left out, and the
    // title ends with its last picture rather than playing on over it.
    void SetCutNote(const std::atomic<int64_t>* note) { fCutNote = note; }
    virtual int32_t Prepare(Int64 startSCR, Int64 initialDelay);
    // Writes the whole stream; 0 or the first error. A DVD stream whose navigation packs the info
    // client did not supply fails: its units would have no navigation data.
    virtual int32_t Mux();
    virtual void SetMaxOverrunsPerSecond(int32_t count) { fMaxOverrunsPerSecond = count; }
    virtual void SetChapterSpec(const MediaChapterSpec& spec) { fChapters = spec; }
    virtual const MediaChapterSpec& GetChapterSpec() const { return fChapters; }
    virtual int32_t WriteEmptySector(MuxerInfoFlags flags);
    virtual int32_t WriteSystemHeaderSector(CMuxerInput** inputs, int32_t n);
    virtual int32_t WriteDataSector(CMuxerInput* input);
    virtual int32_t WriteNavPack();
    virtual int32_t WriteSequenceEndCodeSector(unsigned char streamId);
    virtual int32_t WriteISOEndCodeSector();
    virtual void GeneratePackHeader(BitIO& io, int32_t stuffing);
    virtual void GeneratePaddingPacket(BitIO& io, int32_t size);
    virtual void Finalize();
    // Throws -18771 past the allowed late-data events per second of SCR.
    virtual void DoBufferOverrun();

    Int64 GetSCRStep() const { return fSCRStep; }
    const CSCR27m& GetCurrentSCR() const { return fSCR; }
    const CSCR27m& GetInitialDelay() const { return fInitialDelay; }
    Int64 GetMaxSCRDistance() const { return fMaxSCRDistance; }
    int32_t GetProgramMuxRate() const { return (fMuxRate + 49) / 50; }
    CSynchronizer* GetSynchronizer() const { return fSynchronizer.get(); }
    int64_t GetNavPacksWritten() const { return fNavPacksWritten; }

private:
    struct Packet;
    CMuxerInput* ChooseInput(bool& allFinished);
    void LeaveOutSoundPastACut();
    bool NavPackDue(CMuxerInput* input);
    int32_t MuxLoop();
    int32_t WriteEndSectors();
    // The packet's payload goes into `sector` (null: it is only measured).
    void FillPacket(CMuxerInput* input, Packet& packet, uint8_t* sector);
    void WritePacket(CMuxerInput* input, const Packet& packet, uint8_t* sector);
    void ReportPacket(CMuxerInput* input, const Packet& packet);
    void WriteTimeStamp(BitIO& io, uint32_t prefix, int64_t stamp);
    // Where the next pack of `size` bytes is made: in the output's place or in fSectorBuffer. Its bytes
    // are left as they are; BeginSector clears them.
    uint8_t* PlaceSector(int32_t size);
    uint8_t* BeginSector(int32_t size);
    int32_t Put(int32_t size);
    bool IsMPEG2() const { return fFormat == kMuxerFormatMPEG2; }

    MuxerFormat fFormat = kMuxerFormatMPEG1;
    std::vector<CMuxerInput*> fInputs;
    CMuxerOutput* fOutput = nullptr;
    CMuxerInfoClient* fInfoClient = nullptr;
    std::unique_ptr<CSynchronizer> fSynchronizer;  // holds the two queues
    bool fWriteEmptySectors = true;
    bool fUseNavPacks = false;
    CSCR27m fSCR;
    CSCR27m fInitialDelay;
    int64_t fSCRStep = 0;
    CSCR27m fLastNavPackSCR;
    int64_t fNavPackTime = 0;
    int64_t fFirstVideoPTS = 0;
    int64_t fFirstVideoFrameDuration = 0;
    int64_t fLastNavPackTime = 0;
    bool fVideoSinceNavPack = false;
    int32_t fMaxOverrunsPerSecond = 0;
    CSCR27m fOverrunWindowStart;
    int32_t fOverrunCount = 0;
    int64_t fMaxSCRDistance = kDefaultMaxSCRDistance;
    int32_t fMuxRate = 0;
    int32_t fPackSize = 0;
    std::vector<uint8_t> fSectorBuffer;
    uint8_t* fSector = nullptr;  // where the pack being made lies: fSectorBuffer or the output's place
    int32_t fSectorBufferSize = kDVDSectorSize;
    bool fWriteSystemHeaders = true;
    int32_t fISOEndCodes = 0;
    int32_t fSequenceEndCount = 0;
    unsigned char fSequenceEndIds[kMaxSequenceEndCodes] = {};
    int32_t fLastPictureType = 0;
    int64_t fEndOfSegmentTime = 0;
    int64_t fVideoPTSDelta = 0;
    MediaChapterSpec fChapters;
    bool fNavPacksRequired = true;
    int64_t fNavPacksWritten = 0;
    const std::atomic<int64_t>* fCutNote = nullptr;
};
