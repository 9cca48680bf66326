#include "media/convert/mpeg/CMuxer.h"

#include "core/BitIO.h"
#include "core/LException.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/mpeg/CMuxerInput.h"
#include "media/convert/mpeg/CSynchronizer.h"
#include "media/convert/mpeg/MPEGErrors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPackHeaderMPEG1 = 12;
constexpr int32_t kPackHeaderMPEG2 = 14;
constexpr int32_t kPacketHeader = 6;
constexpr int32_t kMinPaddingPacket = 8;
constexpr int32_t kMaxStuffing = 7;
constexpr int32_t kTimeStampBytes = 5;
// The header a private stream 1 packet carries before its payload: its sub-stream number, and for AC-3
// the frame count and first-access pointer (3 more), for LPCM those and the sample description (6 more).
// The pointer counts from its own last byte: the payload starts one byte on for AC-3, four for LPCM, whose
// sample description follows the pointer.
constexpr int32_t kAC3PrivateHeader = 4;
constexpr int32_t kAC3FirstUnitBase = 1;
constexpr int32_t kLPCMPrivateHeader = 7;
constexpr int32_t kLPCMFirstUnitBase = 4;
constexpr int32_t kSubpicturePrivateHeader = 1;
// An MPEG-2 packet's header flags and header length after the packet header; MPEG-1's marker byte.
constexpr int32_t kMPEG2PacketFlags = 3;
constexpr int32_t kMPEG1PacketFlags = 1;
// The most a data pack holds before its payload: pack header, packet header with stuffing, buffer field
// and both time stamps, and a private stream's own header.
constexpr int32_t kMaxPacketStart = 64;
constexpr uint8_t kMPEG1NoTimeStamps = 0x0F;
constexpr uint32_t kPTSOnly = 0x2;
constexpr uint32_t kPTSWithDTS = 0x3;
constexpr uint32_t kDTSPrefix = 0x1;
// One second of SCR in 90 kHz ticks: the window of the late-data count.
constexpr int64_t kOverrunWindow = 90000;
// The unit spacing of navigation packs: units close after this much presentation time or clock.
constexpr int64_t kNavPackInterval = 60000;
constexpr int64_t kNavPackSCRInterval = 80000;
constexpr int64_t kChapterNavPackInterval = 50000;
constexpr int64_t kChapterLeadTime = 90000;
// A buffer is filled through one pack more for every five, for the headers the packs carry.
constexpr int64_t kPacksPerExtraPack = 5;
constexpr int32_t kPictureI = 1;
constexpr int32_t kPictureP = 2;

}  // namespace

// One PES packet being put together by WriteDataSector.
struct CMuxer::Packet {
    int32_t sectorSize = 0;
    int32_t payloadAt = 0;  // where FillPacket put the payload in the sector
    int32_t paddingSize = 0;
    int32_t capacity = 0;
    int32_t payload = 0;
    int32_t total = 0;
    int32_t privateHeader = 0;
    bool stdField = false;
    bool hasDTS = false;
    bool hasPTS = false;
    int64_t dts = 0;
    int64_t pts = 0;
    int64_t fallbackPTS = 0;
    int32_t framesStarted = 0;
    int32_t firstUnitPointer = 0;
    int64_t frameNumber = 0;
    // When the frames begun in the packet are shown, from the earliest to the end of the latest: a
    // packet may hold several small pictures, and the unit's times must cover each of them.
    int64_t shownFrom = 0;
    int64_t shownUntil = 0;
    bool keyFrame = false;
    bool sceneChange = false;
    bool closedCaptions = false;
    bool segmentClose = false;
    int32_t referencesEnded = 0;
    bool audioReachesNavPack = false;
};

CMuxer::CMuxer(int32_t muxRate, int32_t packSize)
    : fMuxRate(std::max<int32_t>(muxRate, 1)), fPackSize(std::max<int32_t>(packSize, 1))
{
    const int64_t packsPer100s = std::max<int64_t>(int64_t(fMuxRate) * 100 / fPackSize, 1);
    fSCRStep = int64_t(2700000000) / packsPer100s;
}

CMuxer::~CMuxer() = default;

void CMuxer::UseSynchronizer(bool on, LXSharedQueue* first, LXSharedQueue* second)
{
    if (on)
        fSynchronizer = std::make_unique<CSynchronizer>(first, second);
    else
        fSynchronizer.reset();
}

void CMuxer::AddSequenceEndCodes(int32_t count, const unsigned char* ids)
{
    fSequenceEndCount = std::clamp<int32_t>(count, 0, kMaxSequenceEndCodes);
    for (int32_t i = 0; i < fSequenceEndCount; ++i)
        fSequenceEndIds[i] = ids[i];
}

int32_t CMuxer::Prepare(Int64 startSCR, Int64 initialDelay)
{
    fSectorBufferSize = kDVDSectorSize;
    fSCR = int64_t(startSCR) * CSCR27m::kTicksPer90k;
    int64_t packs = 0;
    for (size_t i = 0; i < fInputs.size(); ++i) {
        CMuxerInput* input = fInputs[i];
        input->SetSynchronizer(fSynchronizer.get(), int32_t(i));
        fSectorBufferSize = std::max(fSectorBufferSize, input->GetSectorSize() + input->GetPaddingSize());
        const int64_t perPack =
            std::max<int64_t>(input->GetSectorSize() - kPackHeaderMPEG2 - kPacketHeader, 1);
        const int64_t inputPacks = (input->GetStdBytes() + perPack - 1) / perPack;
        packs += inputPacks + inputPacks / kPacksPerExtraPack;
    }
    if (int64_t(initialDelay) != 0)
        fInitialDelay = CSCR27m(int64_t(initialDelay) * CSCR27m::kTicksPer90k);
    else
        fInitialDelay = CSCR27m((packs + 2) * fSCRStep + fSCR.Get27m());
    const int64_t delay90 = fInitialDelay.Get90k();
    fMaxSCRDistance = std::max(fMaxSCRDistance, delay90);
    for (CMuxerInput* input : fInputs)
        input->AddSCRDelay(delay90);
    for (CMuxerInput* input : fInputs) {
        if (fVideoPTSDelta > 0 && input->GetInputType() == kMuxerInputMPEGVideo)
            input->SetSyncOffset(fVideoPTSDelta);
        else if (fVideoPTSDelta < 0 && input->GetInputType() != kMuxerInputMPEGVideo)
            input->SetSyncOffset(-fVideoPTSDelta);
    }
    int32_t result = 0;
    for (CMuxerInput* input : fInputs) {
        result = input->Prepare();
        if (result != 0)
            break;
    }
    fSectorBuffer.assign(size_t(fSectorBufferSize), 0);
    fSector = fSectorBuffer.data();
    fLastNavPackSCR = 0;
    fNavPackTime = 0;
    fFirstVideoPTS = 0;
    fFirstVideoFrameDuration = 0;
    fLastNavPackTime = 0;
    fVideoSinceNavPack = false;
    return result;
}

int32_t CMuxer::Mux()
{
    fLastPictureType = 0;
    if (fInfoClient)
        fInfoClient->AddMuxerInfo(kMuxerInfoStart, 0, 0, fSCR.Get90k(), fSCR.Get90kExt(), 0, 0, 0, 0);
    int32_t result = 0;
    if (fWriteSystemHeaders) {
        for (CMuxerInput* input : fInputs)
            input->StartSynchronizing();
        if (!IsMPEG2()) {
            for (CMuxerInput*& input : fInputs) {
                if (result == 0)
                    result = WriteSystemHeaderSector(&input, 1);
                fSCR += fSCRStep;
            }
        } else if (!fUseNavPacks && !fInputs.empty()) {
            result = WriteSystemHeaderSector(fInputs.data(), int32_t(fInputs.size()));
            fSCR += fSCRStep;
        }
    }
    if (result == 0)
        result = MuxLoop();
    const int32_t endResult = WriteEndSectors();
    if (result == 0)
        result = endResult;
    if (result == 0)
        Finalize();
    return result;
}

CMuxerInput* CMuxer::ChooseInput(bool& allFinished)
{
    allFinished = true;
    CMuxerInput* chosen = nullptr;
    int64_t chosenDTS = 0;
    for (CMuxerInput* input : fInputs) {
        if (input->IsFinished())
            continue;
        allFinished = false;
        if (!input->GetStdBufferNeedsData())
            continue;
        const int64_t dts = input->GetCurrentDTS();
        if (!chosen || dts < chosenDTS) {
            chosen = input;
            chosenDTS = dts;
        }
    }
    return chosen;
}

void CMuxer::LeaveOutSoundPastACut()
{
    if (fCutNote == nullptr || fCutNote->load() < 0)
        return;
    int64_t picturesEnd = -1;
    for (CMuxerInput* input : fInputs) {
        if (!input->IsVideo())
            continue;
        if (!input->IsFinished())
            return;
        picturesEnd = std::max<int64_t>(picturesEnd, input->GetEndPTS());
    }
    if (picturesEnd < 0)
        return;
    // Drained rather than abandoned: the threads that feed the sound would otherwise wait for room.
    for (CMuxerInput* input : fInputs) {
        while (input->IsAudio() && !input->IsFinished() && input->GetCurrentPTS() >= picturesEnd) {
            int32_t length = INT32_MAX;
            input->GetNextData(nullptr, length);
        }
    }
}

int32_t CMuxer::MuxLoop()
{
    for (;;) {
        const int64_t scr90 = fSCR.Get90k();
        for (CMuxerInput* input : fInputs)
            input->CleanupStdBuffer(scr90);
        LeaveOutSoundPastACut();
        bool allFinished = false;
        CMuxerInput* chosen = ChooseInput(allFinished);
        if (allFinished)
            return 0;
        int32_t result = 0;
        if (!chosen) {
            if (fWriteEmptySectors)
                result = WriteEmptySector(0);
        } else {
            const int64_t dts = chosen->GetCurrentDTS();
            if (dts >= scr90 && dts - scr90 > fMaxSCRDistance) {
                if (fWriteEmptySectors)
                    result = WriteEmptySector(0);
                chosen = nullptr;
            } else if (dts < scr90) {
                DoBufferOverrun();
            }
        }
        if (chosen) {
            if (chosen->FrameHasSequenceEnd())
                fEndOfSegmentTime = std::max<int64_t>(fEndOfSegmentTime,
                                                      chosen->GetCurrentPTS() + chosen->GetCurrentDuration());
            if (fUseNavPacks && NavPackDue(chosen)) {
                result = WriteNavPack();
                fSCR += fSCRStep;
                fVideoSinceNavPack = false;
            }
            if (result == 0)
                result = WriteDataSector(chosen);
        }
        if (result != 0)
            return result;
        fSCR += fSCRStep;
    }
}

bool CMuxer::NavPackDue(CMuxerInput* input)
{
    bool due = false;
    int64_t t = 0;
    if (input->IsVideo()) {
        auto* video = input->GetInputType() == kMuxerInputMPEGVideo
                          ? static_cast<CMuxerInputMPEG1Video*>(input)
                          : nullptr;
        t = video ? int64_t(video->GetGOPStartTime()) : int64_t(input->GetCurrentPTS());
        fVideoSinceNavPack = true;
        if (fFirstVideoPTS == 0 || fFirstVideoFrameDuration == 0) {
            fFirstVideoPTS = t;
            fFirstVideoFrameDuration = input->GetCurrentDuration();
            for (uint32_t i = 0; i < fChapters.CountedItems(); ++i)
                fChapters.items[i].start += t;
        }
        due = input->FrameIsKeyFrame() && input->FrameIsVirgin();
    } else {
        const int64_t p = input->GetCurrentPTS();
        t = fFirstVideoFrameDuration > 0
                ? fFirstVideoPTS + (p - fFirstVideoPTS) / fFirstVideoFrameDuration * fFirstVideoFrameDuration
                : p;
    }
    // A unit begins where a frame does: one that began with the rest of a frame would hold no time of
    // its own when that was all it held.
    if (!due && !input->FrameIsVirgin())
        return false;
    if (!due) {
        const int64_t elapsed = t - fLastNavPackTime;
        const uint32_t chapters = fChapters.CountedItems();
        if (fVideoSinceNavPack) {
            if (chapters == 0 || elapsed < kNavPackInterval)
                due = int64_t(fSCR.Get90k()) - int64_t(fLastNavPackSCR.Get90k()) >= kNavPackSCRInterval;
            else
                due = true;
        } else if (chapters == 0) {
            due = elapsed >= kNavPackInterval;
        } else {
            int64_t toChapter = INT64_MAX / 2;
            for (uint32_t i = 0; i < chapters; ++i) {
                if (fChapters.items[i].start >= fLastNavPackTime) {
                    toChapter = fChapters.items[i].start - fLastNavPackTime;
                    break;
                }
            }
            due = elapsed >= kChapterNavPackInterval && toChapter >= kChapterLeadTime;
        }
    }
    if (!due)
        return false;
    fNavPackTime = t;
    fLastNavPackSCR = fSCR;
    fLastNavPackTime = t;
    return true;
}

int32_t CMuxer::WriteEndSectors()
{
    int32_t result = 0;
    for (int32_t i = 0; i < fSequenceEndCount; ++i) {
        const int32_t r = WriteSequenceEndCodeSector(fSequenceEndIds[i]);
        if (result == 0)
            result = r;
        fSCR += fSCRStep;
    }
    for (int32_t i = 0; i < fISOEndCodes; ++i) {
        const int32_t r = WriteISOEndCodeSector();
        if (result == 0)
            result = r;
        fSCR += fSCRStep;
    }
    return result;
}

void CMuxer::GeneratePackHeader(BitIO& io, int32_t stuffing)
{
    const uint64_t scr = uint64_t(int64_t(fSCR.Get90k())) % uint64_t(mpeg::kTimeStampModulus);
    io.PutUInt32(0x00000100 | mpeg::kPackStartCode);
    if (!IsMPEG2()) {
        io.PutBits(4, 0x2);
        io.PutBits(3, uint32_t(scr >> 30) & 7);
        io.PutBits(1, 1);
        io.PutBits(15, uint32_t(scr >> 15) & 0x7FFF);
        io.PutBits(1, 1);
        io.PutBits(15, uint32_t(scr) & 0x7FFF);
        io.PutBits(1, 1);
        io.PutBits(1, 1);
        io.PutBits(22, uint32_t(GetProgramMuxRate()));
        io.PutBits(1, 1);
        return;
    }
    // Every pack has one: its fields are put together as two words rather than bit by bit.
    const uint64_t clock = uint64_t(0x1) << 46 | (scr >> 30 & 7) << 43 | uint64_t(1) << 42 |
                           (scr >> 15 & 0x7FFF) << 27 | uint64_t(1) << 26 | (scr & 0x7FFF) << 11 |
                           uint64_t(1) << 10 | (uint64_t(int64_t(fSCR.Get90kExt())) & 0x1FF) << 1 | 1;
    io.PutUInt16(uint16_t(clock >> 32));
    io.PutUInt32(uint32_t(clock));
    io.PutUInt32(uint32_t(GetProgramMuxRate() & 0x3FFFFF) << 10 | 0x3 << 8 | 0x1F << 3 |
                 uint32_t(std::clamp(stuffing, 0, kMaxStuffing)));
    for (int32_t i = 0; i < stuffing; ++i)
        io.PutByte(0xFF);
}

void CMuxer::GeneratePaddingPacket(BitIO& io, int32_t size)
{
    if (size < kMinPaddingPacket)
        return;
    io.PutUInt32(0x00000100 | mpeg::kPaddingStream);
    io.PutUInt16(uint16_t(size - kPacketHeader));
    int32_t written = kPacketHeader;
    if (size % 2 == 0) {
        io.PutByte(0xFF);
        ++written;
    }
    io.PutByte(IsMPEG2() ? 0xFF : kMPEG1NoTimeStamps);
    ++written;
    if (uint8_t* rest = io.WritableBytes(size - written)) {
        std::memset(rest, 0xFF, size_t(size - written));
        io.SkipBytes(size - written);
        return;
    }
    for (; written < size; ++written)
        io.PutByte(0xFF);
}

void CMuxer::WriteTimeStamp(BitIO& io, uint32_t prefix, int64_t stamp)
{
    const uint64_t value = uint64_t(stamp) % uint64_t(mpeg::kTimeStampModulus);
    io.PutBits(4, prefix);
    io.PutBits(3, uint32_t(value >> 30) & 7);
    io.PutBits(1, 1);
    io.PutBits(15, uint32_t(value >> 15) & 0x7FFF);
    io.PutBits(1, 1);
    io.PutBits(15, uint32_t(value) & 0x7FFF);
    io.PutBits(1, 1);
}

uint8_t* CMuxer::PlaceSector(int32_t size)
{
    uint8_t* place = fOutput ? fOutput->GetSectorPlace(size) : nullptr;
    fSector = place ? place : fSectorBuffer.data();
    return fSector;
}

uint8_t* CMuxer::BeginSector(int32_t size)
{
    std::memset(PlaceSector(size), 0, size_t(size));
    return fSector;
}

int32_t CMuxer::Put(int32_t size)
{
    return fOutput ? fOutput->PutData(fSector, size) : 0;
}

int32_t CMuxer::WriteEmptySector(MuxerInfoFlags flags)
{
    BitIO io(BeginSector(fSectorBufferSize), fSectorBufferSize);
    GeneratePackHeader(io, 0);
    GeneratePaddingPacket(io, fSectorBufferSize - int32_t(io.GetBytePosition()));
    int64_t pts = 0;
    int32_t reported = flags;
    if (flags == muxerinfo::kNavPack && fEndOfSegmentTime != 0) {
        pts = fEndOfSegmentTime;
        reported = muxerinfo::kNavPack | muxerinfo::kSegmentEnd | muxerinfo::kPTSValid;
    }
    if (flags & muxerinfo::kNavPack)
        fEndOfSegmentTime = 0;
    if (fInfoClient)
        fInfoClient->AddMuxerInfo(kMuxerInfoSector, fSectorBufferSize, 0, fSCR.Get90k(), fSCR.Get90kExt(), 0,
                                  pts, 0, reported);
    return Put(fSectorBufferSize);
}

int32_t CMuxer::WriteSystemHeaderSector(CMuxerInput** inputs, int32_t n)
{
    if (n <= 0)
        return 0;
    const int32_t size = inputs[0]->GetSectorSize() + inputs[0]->GetPaddingSize();
    const int32_t sector = inputs[0]->GetSectorSize();
    BitIO io(BeginSector(size), size);
    GeneratePackHeader(io, 0);
    int32_t audio = 0;
    int32_t video = 0;
    for (int32_t i = 0; i < n; ++i) {
        audio += inputs[i]->GetInputType() == kMuxerInputMPEGAudio;
        video += inputs[i]->IsVideo();
    }
    io.PutUInt32(0x00000100 | mpeg::kSystemHeaderCode);
    io.PutUInt16(uint16_t(6 + 3 * n));
    io.PutBits(1, 1);
    io.PutBits(22, uint32_t(GetProgramMuxRate()));
    io.PutBits(1, 1);
    io.PutBits(6, uint32_t(audio));
    io.PutBits(1, 0);  // fixed
    io.PutBits(1, 1);  // CSPS
    io.PutBits(1, 1);  // audio lock
    io.PutBits(1, 1);  // video lock
    io.PutBits(1, 1);
    io.PutBits(5, uint32_t(video));
    io.PutBits(1, 1);
    io.PutBits(7, 0x7F);
    for (int32_t i = 0; i < n; ++i) {
        io.PutByte(uint8_t(inputs[i]->GetStreamID()));
        io.PutBits(2, 0x3);
        io.PutBits(1, uint32_t(inputs[i]->GetSTDBufferScale()));
        io.PutBits(13, uint32_t(inputs[i]->GetSTDBufferSize()));
    }
    GeneratePaddingPacket(io, sector - int32_t(io.GetBytePosition()));
    if (fInfoClient)
        fInfoClient->AddMuxerInfo(kMuxerInfoSector, size, 0, fSCR.Get90k(), fSCR.Get90kExt(), 0, 0, 0,
                                  muxerinfo::kSystemHeader);
    return Put(size);
}

int32_t CMuxer::WriteNavPack()
{
    int32_t result = 0;
    // The pack header at the clock of its place, for a client that keeps it.
    uint8_t* sector = BeginSector(CMuxerInfoClient::kNavPackSize);
    BitIO io(sector, CMuxerInfoClient::kNavPackSize);
    GeneratePackHeader(io, 0);
    if (fInfoClient && fInfoClient->GetNV_PCK_Data(sector)) {
        const bool segmentEnd = fEndOfSegmentTime != 0;
        fInfoClient->AddMuxerInfo(kMuxerInfoSector, CMuxerInfoClient::kNavPackSize, 0, fSCR.Get90k(),
                                  fSCR.Get90kExt(), 0, fEndOfSegmentTime, 0,
                                  segmentEnd
                                      ? muxerinfo::kNavPack | muxerinfo::kSegmentEnd | muxerinfo::kPTSValid
                                      : muxerinfo::kNavPack);
        result = Put(CMuxerInfoClient::kNavPackSize);
        ++fNavPacksWritten;
    } else if (fOutput && fNavPacksRequired) {
        // A title set stream whose unit would begin without its navigation data is no stream to keep.
        result = kErrNoNavigationPack;
    } else {
        // The measuring pass: the place is held for the pack of the pass that writes.
        result = WriteEmptySector(muxerinfo::kNavPack);
    }
    fEndOfSegmentTime = 0;
    return result;
}

int32_t CMuxer::WriteSequenceEndCodeSector(unsigned char streamId)
{
    BitIO io(BeginSector(fSectorBufferSize), fSectorBufferSize);
    GeneratePackHeader(io, 0);
    io.PutUInt32(0x00000100 | streamId);
    io.PutUInt16(5);
    io.PutByte(IsMPEG2() ? 0xFF : kMPEG1NoTimeStamps);
    io.PutUInt32(0x00000100 | mpeg::kSequenceEndCode);
    GeneratePaddingPacket(io, fSectorBufferSize - int32_t(io.GetBytePosition()));
    if (fInfoClient)
        fInfoClient->AddMuxerInfo(kMuxerInfoSector, fSectorBufferSize, streamId, fSCR.Get90k(),
                                  fSCR.Get90kExt(), 0, 0, 0, 0);
    return Put(fSectorBufferSize);
}

int32_t CMuxer::WriteISOEndCodeSector()
{
    BitIO io(BeginSector(fSectorBufferSize), fSectorBufferSize);
    GeneratePackHeader(io, 0);
    GeneratePaddingPacket(io, fSectorBufferSize - int32_t(io.GetBytePosition()) - 4);
    io.SetBytePosition(fSectorBufferSize - 4);
    io.PutUInt32(0x00000100 | mpeg::kProgramEndCode);
    if (fInfoClient)
        fInfoClient->AddMuxerInfo(kMuxerInfoSector, fSectorBufferSize, 0, fSCR.Get90k(), fSCR.Get90kExt(), 0,
                                  0, 0, 0);
    return Put(fSectorBufferSize);
}

void CMuxer::FillPacket(CMuxerInput* input, Packet& p, uint8_t* sector)
{
    const int32_t type = input->GetInputType();
    const bool mpeg2 = IsMPEG2();
    const bool navigation = mpeg2 && fUseNavPacks;
    const bool video = input->IsVideo();
    const bool audio = input->IsAudio();
    p.sectorSize = input->GetSectorSize();
    p.paddingSize = input->GetPaddingSize();
    p.capacity = p.sectorSize - (mpeg2 ? kPackHeaderMPEG2 : kPackHeaderMPEG1) - kPacketHeader;
    int32_t room = std::min(p.capacity, input->GetBytesAvailableInStdBuffer());
    int32_t firstUnitBase = 0;
    switch (type) {
    case kMuxerInputAC3Audio:
        p.privateHeader = kAC3PrivateHeader;
        firstUnitBase = kAC3FirstUnitBase;
        break;
    case kMuxerInputPCMAudio:
        p.privateHeader = kLPCMPrivateHeader;
        firstUnitBase = kLPCMFirstUnitBase;
        break;
    case kMuxerInputSubpicture: p.privateHeader = kSubpicturePrivateHeader; break;
    default: break;
    }
    int32_t header = (mpeg2 ? kMPEG2PacketFlags : kMPEG1PacketFlags) + p.privateHeader;
    // The payload is put where a packet without time stamps, buffer field or stuffing has it; one that
    // has them moves it along once its header is known.
    p.payloadAt = (mpeg2 ? kPackHeaderMPEG2 : kPackHeaderMPEG1) + kPacketHeader + header;
    const int32_t maxPayload = std::min(input->GetMaxPacketDataLength(), p.sectorSize - p.payloadAt);
    uint8_t* payload = sector ? sector + p.payloadAt : nullptr;
    bool privateCounted = false;
    bool stampedChunk = false;
    for (bool first = true;; first = false) {
        // The end of the stream leaves an empty frame that must not count as one begun.
        if (input->IsFinished())
            return;
        if (first && input->GetNeedsStdBuffer()) {
            header += mpeg2 ? 3 : 2;
            p.stdField = true;
        }
        bool startedHere = false;
        if (input->FrameIsVirgin()) {
            bool starts = true;
            if (!first) {
                if (input->FrameNeedsNewSector())
                    starts = false;
                // A packet stamps one picture: an I-picture behind another's stamps would have none,
                // and players and imagers seek by the time stamp of each I-picture's pack.
                else if (video && stampedChunk &&
                         (input->FrameIsKeyFrame() || input->GetIPBFrameType() == kPictureI))
                    starts = false;
                // A unit's first picture waits for its navigation pack.
                else if (navigation && video && input->FrameIsKeyFrame())
                    starts = false;
                else if (navigation && audio && fNavPackTime != 0 && input->GetCurrentPTS() >= fNavPackTime)
                    starts = false;
            } else if (navigation && audio && fNavPackTime != 0 && input->GetCurrentPTS() >= fNavPackTime) {
                fNavPackTime = 0;
                p.audioReachesNavPack = true;
            }
            if (!starts)
                return;
            startedHere = true;
        }
        // What a frame's start records, kept aside until the chunk is sure to hold it.
        int32_t stampBytes = 0;
        const int32_t distance = input->GetDistanceToFrameStartOffset();
        const bool stamps = distance >= 0 && !stampedChunk && (startedHere || !input->FrameIsVirgin());
        if (stamps) {
            if (input->FrameNeedsDTS())
                stampBytes += kTimeStampBytes;
            if (input->FrameNeedsPTS())
                stampBytes += mpeg2 ? kTimeStampBytes : kTimeStampBytes - 1;
        }
        int32_t available = room - header - stampBytes;
        int32_t n = std::min(available, maxPayload - p.payload);
        // The packet's time stamps belong to a frame whose start code it carries. A frame that cannot
        // have them here starts in the next packet; one that begins this packet carries them in a later
        // one, with its picture.
        if (stamps && n < distance + 4) {
            if (startedHere && !first)
                return;
            stampBytes = 0;
            available = room - header;
            n = std::min(available, maxPayload - p.payload);
        }
        if (header + stampBytes + 1 >= room || n <= 0)
            return;
        if (startedHere) {
            p.keyFrame = p.keyFrame || input->FrameIsKeyFrame();
            p.sceneChange = p.sceneChange || input->FrameHasSceneChange();
            p.closedCaptions = p.closedCaptions || input->FrameHasCC();
            p.segmentClose = p.segmentClose || input->FrameHasSequenceEnd();
            const int64_t shown = input->GetCurrentPTS() + input->GetSyncOffset();
            const int64_t shownEnd = shown + input->GetCurrentDuration();
            p.shownFrom = p.framesStarted == 0 ? shown : std::min(p.shownFrom, shown);
            p.shownUntil = p.framesStarted == 0 ? shownEnd : std::max(p.shownUntil, shownEnd);
            p.framesStarted += 1;
            if (p.framesStarted == 1) {
                p.firstUnitPointer = firstUnitBase + p.payload;
                p.frameNumber = input->GetFrameCount();
            }
            if (navigation && video)
                fLastPictureType = input->GetIPBFrameType();
        }
        if (stampBytes > 0) {
            stampedChunk = true;
            p.hasDTS = input->FrameNeedsDTS();
            p.hasPTS = input->FrameNeedsPTS();
            p.dts = input->GetNextDataDTS() + input->GetSyncOffset();
            p.pts = input->GetNextDataPTS() + input->GetSyncOffset();
        }
        if (video && input->GetTemporalReference() == 0)
            p.fallbackPTS = input->GetCurrentPTS();
        header += stampBytes;
        room -= header;
        const int64_t frameDTS = input->GetCurrentDTS();
        input->GetNextData(payload ? payload + p.payload : nullptr, n);
        if (navigation && video && input->ThisFrameIsEmpty() &&
            (fLastPictureType == kPictureI || fLastPictureType == kPictureP)) {
            p.referencesEnded += 1;
            fLastPictureType = 0;
        }
        if (n > 0) {
            int32_t counted = n;
            if (p.framesStarted > 0 && !privateCounted) {
                counted += p.privateHeader;
                privateCounted = true;
            }
            input->AddToStdBuffer(counted, frameDTS);
        }
        p.payload += n;
        p.total += header + n;
        room -= n;
        header = 0;
        // Too little room left for another frame's time stamp: the packet ends here.
        if (room < kTimeStampBytes || n <= 0)
            return;
    }
}

void CMuxer::WritePacket(CMuxerInput* input, const Packet& p, uint8_t* sector)
{
    const bool mpeg2 = IsMPEG2();
    const int32_t left = p.capacity - p.total;
    int32_t stuffing = 0;
    if (left > kMaxStuffing)
        stuffing = !mpeg2 && left % 2 == 1 ? 1 : 0;
    else
        stuffing = left;

    // The headers are made aside: the payload is in the sector already.
    uint8_t headers[kMaxPacketStart] = {};
    BitIO io(headers, kMaxPacketStart);
    GeneratePackHeader(io, 0);
    io.PutUInt32(0x00000100 | uint32_t(input->GetStreamID()));
    io.PutUInt16(uint16_t(stuffing + p.total));
    if (!mpeg2) {
        for (int32_t i = 0; i < stuffing; ++i)
            io.PutByte(0xFF);
        if (p.stdField) {
            io.PutBits(2, 0x1);
            io.PutBits(1, uint32_t(input->GetSTDBufferScale()));
            io.PutBits(13, uint32_t(input->GetSTDBufferSize()));
        }
        if (p.hasPTS && p.hasDTS) {
            WriteTimeStamp(io, kPTSWithDTS, p.pts);
            WriteTimeStamp(io, kDTSPrefix, p.dts);
        } else if (p.hasPTS) {
            WriteTimeStamp(io, kPTSOnly, p.pts);
        } else {
            io.PutByte(kMPEG1NoTimeStamps);
        }
    } else {
        io.PutBits(2, 0x2);
        io.PutBits(2, 0);  // not scrambled
        io.PutBits(1, 0);  // priority
        io.PutBits(1, 0);  // alignment
        io.PutBits(1, 0);  // copyright
        io.PutBits(1, 1);  // original
        io.PutBits(1, p.hasPTS);
        io.PutBits(1, p.hasPTS && p.hasDTS);
        io.PutBits(5, 0);
        io.PutBits(1, p.stdField);
        io.PutByte(uint8_t(stuffing + (p.stdField ? 3 : 0) + (p.hasPTS ? kTimeStampBytes : 0) +
                           (p.hasPTS && p.hasDTS ? kTimeStampBytes : 0)));
        if (p.hasPTS && p.hasDTS) {
            WriteTimeStamp(io, kPTSWithDTS, p.pts);
            WriteTimeStamp(io, kDTSPrefix, p.dts);
        } else if (p.hasPTS) {
            WriteTimeStamp(io, kPTSOnly, p.pts);
        }
        if (p.stdField) {
            io.PutBits(8, 0x1E);  // only the P-STD buffer flag
            io.PutBits(2, 0x1);
            io.PutBits(1, uint32_t(input->GetSTDBufferScale()));
            io.PutBits(13, uint32_t(input->GetSTDBufferSize()));
        }
        for (int32_t i = 0; i < stuffing; ++i)
            io.PutByte(0xFF);
    }
    switch (input->GetInputType()) {
    case kMuxerInputAC3Audio:
        io.PutByte(uint8_t(mpeg::kAC3Substream + input->GetTrackNumber()));
        io.PutByte(uint8_t(p.framesStarted));
        io.PutUInt16(uint16_t(p.framesStarted ? p.firstUnitPointer : 0));
        break;
    case kMuxerInputPCMAudio: {
        const auto* pcm = static_cast<CMuxerInputPCMAudio*>(input);
        io.PutByte(uint8_t(mpeg::kLPCMSubstream + pcm->GetTrackNumber()));
        io.PutByte(uint8_t(p.framesStarted));
        io.PutUInt16(uint16_t(p.framesStarted ? p.firstUnitPointer : 0));
        io.PutBits(3, 0);  // emphasis, mute, reserved
        io.PutBits(5, p.framesStarted ? uint32_t((p.frameNumber - 1) % 20) : 31u);
        io.PutBits(2, uint32_t((pcm->GetBitsPerSample() - 16) / 4));
        io.PutBits(2, uint32_t(pcm->GetHz() / 48000 - 1));
        io.PutBits(1, 0);
        io.PutBits(3, uint32_t(pcm->GetChannels() - 1));
        io.PutByte(0x80);
        break;
    }
    case kMuxerInputSubpicture: io.PutByte(mpeg::kSubpictureSubstream); break;
    default: break;
    }
    const int32_t start = int32_t(io.GetBytePosition());
    if (start != p.payloadAt)
        std::memmove(sector + start, sector + p.payloadAt, size_t(p.payload));
    std::memcpy(sector, headers, size_t(start));
    const int32_t end = start + p.payload;
    const int32_t size = p.sectorSize + p.paddingSize;
    std::memset(sector + end, 0, size_t(size - end));
    BitIO rest(sector, size);
    rest.SetBytePosition(end);
    GeneratePaddingPacket(rest, p.sectorSize - end);
}

void CMuxer::ReportPacket(CMuxerInput* input, const Packet& p)
{
    if (!fInfoClient)
        return;
    int32_t flags = 0;
    int64_t pts = p.hasPTS ? p.pts : 0;
    // A picture decoded as it is shown carries no DTS of its own.
    const int64_t dts = p.hasDTS ? p.dts : input->IsVideo() && p.hasPTS ? p.pts : 0;
    if (input->IsVideo()) {
        flags |= muxerinfo::kVideo;
        if (!p.hasPTS)
            pts = p.fallbackPTS;
    }
    if (input->IsAudio())
        flags |= muxerinfo::kAudio;
    if (dts > 0)
        flags |= muxerinfo::kDTSValid;
    if (pts > 0)
        flags |= muxerinfo::kPTSValid;
    if (p.closedCaptions)
        flags |= muxerinfo::kClosedCaptions;
    if (p.keyFrame && dts > 0 && pts > 0) {
        flags |= muxerinfo::kKeyFrame;
        if (p.sceneChange)
            flags |= muxerinfo::kSceneChange;
    }
    if (p.framesStarted > 0 && pts > 0)
        flags |= muxerinfo::kFrameStart;
    if (p.referencesEnded > 0)
        flags |= muxerinfo::kReferenceEnded | std::min(p.referencesEnded, muxerinfo::kMostReferencesCounted)
                                                  << muxerinfo::kReferencesEndedShift;
    if ((flags & muxerinfo::kPTSValid) && p.segmentClose && p.framesStarted > 0)
        flags |= muxerinfo::kSegmentEnd;
    if (p.audioReachesNavPack)
        flags |= muxerinfo::kAudioReachesNavPack;
    int64_t shownFrom = pts;
    int64_t duration = 0;
    if (p.framesStarted > 0) {
        shownFrom = pts > 0 ? std::min(pts, p.shownFrom) : p.shownFrom;
        duration = p.shownUntil - shownFrom;
        if (shownFrom > 0)
            flags |= muxerinfo::kPTSValid | muxerinfo::kFrameStart;
    }
    fInfoClient->AddMuxerInfo(kMuxerInfoSector, p.sectorSize + p.paddingSize, input->GetStreamID(),
                              fSCR.Get90k(), fSCR.Get90kExt(), dts, shownFrom, int32_t(duration), flags);
}

int32_t CMuxer::WriteDataSector(CMuxerInput* input)
{
    Packet packet;
    // Without an output the stream is only measured: its packs' bytes are not made.
    uint8_t* sector = fOutput ? PlaceSector(input->GetSectorSize() + input->GetPaddingSize()) : nullptr;
    FillPacket(input, packet, sector);
    if (sector)
        WritePacket(input, packet, sector);
    ReportPacket(input, packet);
    return Put(packet.sectorSize + packet.paddingSize);
}

void CMuxer::Finalize()
{
    if (!fInfoClient)
        return;
    for (CMuxerInput* input : fInputs) {
        if (input->IsVideo())
            fInfoClient->AddMuxerInfo(kMuxerInfoStreamSummary, 0, input->GetStreamID(), fSCR.Get90k(),
                                      fSCR.Get90kExt(), input->GetEndDTS(), input->GetEndPTS(), 0,
                                      muxerinfo::kDTSValid | muxerinfo::kPTSValid | muxerinfo::kVideo);
        else if (input->IsAudio())
            fInfoClient->AddMuxerInfo(kMuxerInfoStreamSummary, 0, input->GetStreamID(), fSCR.Get90k(),
                                      fSCR.Get90kExt(), input->GetEndDTS(), input->GetEndPTS(), 0,
                                      muxerinfo::kDTSValid | muxerinfo::kPTSValid | muxerinfo::kAudio);
    }
    fInfoClient->AddMuxerInfo(kMuxerInfoEnd, 0, 0, 0, 0, 0, 0, 0, 0);
}

void CMuxer::DoBufferOverrun()
{
    if (int64_t(fSCR.Get90k()) - int64_t(fOverrunWindowStart.Get90k()) > kOverrunWindow) {
        fOverrunWindowStart = fSCR;
        fOverrunCount = 0;
    }
    fOverrunCount += 1;
    if (fOverrunCount > fMaxOverrunsPerSecond)
        LException::Throw(kErrMuxerLateData);
}
