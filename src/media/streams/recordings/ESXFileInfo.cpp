/*
 * Probes a stretch of a transport-stream recording and fills the caller's ESXInfo with the streams
 * it can confirm. Bytes go first to ReadPrivateTable, which sets stream kinds by PID and how many
 * streams to wait for, then block by block to FeedTSData, whose payloads come back through
 * DataArrived. Audio is confirmed per PID by repeated matching headers, video by one header found
 * in gathered payload. fInfo points at the caller's result only while a probe runs, and the
 * handlers write through it, so it must be set before the table is read or a block is fed.
 */
#include "media/streams/recordings/ESXFileInfo.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "media/streams/ts/TSSectionKRT.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPacket = 188;
// A packet's 188 bytes less its 4-byte header and the pointer byte that precedes a section.
constexpr int32_t kTableBytesInFirstPacket = 183;
constexpr int32_t kGatherBytes = 8192;
constexpr int32_t kGatherEnough = 4096;
constexpr int32_t kGatherDrop = 2048;
constexpr int32_t kConfirmations = 3;
constexpr uint8_t kKRTTableId = 0xFE;

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool IsAudio(uint32_t codec)
{
    return codec == esx::kMPEGAudio || codec == esx::kAC3Audio || codec == esx::kAACAudio ||
           codec == esx::kLATMAudio || codec == esx::kLPCMAudio;
}

bool IsVideo(uint32_t codec)
{
    return codec == esx::kMPEGVideo || codec == esx::kMPEG4Video || codec == esx::kH264Video;
}

}  // namespace

void ESXFileInfo::GatherInfo(ESXInfo& info, Int64 start)
{
    info = {};
    try {
        CBigFile file(fFile, false);
        file.Open(kFileReadPermission);
        const int64_t length = file.GetLength();
        // The index points at the recorded program's video: its PID names the program to follow.
        if (start >= 0 && start + kPacket <= length) {
            // The PID is the low five bits of byte 1 followed by byte 2, so 47 41 23 gives 0x0123.
            // The program has to be chosen before any packet is scanned, and it is chosen even
            // when the probe below falls back to a third of the file.
            uint8_t packet[4] = {};
            file.Read(packet, int32_t(sizeof packet), int64_t(start));
            if (packet[0] == 0x47)
                FollowProgramOf((packet[1] & 0x1F) << 8 | packet[2]);
        }
        // A start with less than a full probe after it is passed over too. Rounding down keeps
        // packets aligned, counted from the file's first byte: a file of 1,000,000 bytes gives
        // 333,333, rounded to 333,324, and 666,676 bytes to read.
        int64_t from = start >= 0 && start + kProbeBytes <= length ? int64_t(start) : length / 3;
        from -= from % kPacket;
        const int64_t count = std::min<int64_t>(from + kProbeBytes, length) - from;
        std::vector<uint8_t> bytes(size_t(std::max<int64_t>(count, 0)));
        if (!bytes.empty())
            file.Read(bytes.data(), int32_t(bytes.size()), from);
        file.Close();
        GatherInfoFromBytes(info, bytes.data(), int64_t(bytes.size()));
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        // What was confirmed before the failure stands.
    }
    // An exception skips the reset at the end of GatherInfoFromBytes, which would leave fInfo
    // pointing at an object the caller may since have destroyed.
    fInfo = nullptr;
}

void ESXFileInfo::GatherInfoFromBytes(ESXInfo& info, const uint8_t* bytes, int64_t count)
{
    info = {};
    fInfo = &info;
    fVideoWanted = false;
    fAudioWanted = 0;
    // A complete table raises these targets itself, one for each audio stream it lists. Without
    // one, a single video and a single audio stream are enough to stop.
    if (!ReadPrivateTable(bytes, count)) {
        fVideoWanted = true;
        fAudioWanted = 1;
    }
    const int64_t block = int64_t(kBlockPackets) * kPacket;
    // The targets are tested only between blocks, so a block is fed whole even if its first
    // packets complete the result. A tail shorter than a packet is dropped: 500 bytes feed two
    // packets.
    for (int64_t at = 0; count - at >= kPacket; at += block) {
        FeedTSData(bytes + at, int32_t(std::min(block, count - at) / kPacket));
        if ((!fVideoWanted || info.video.codec != 0) && info.audioCount >= fAudioWanted)
            break;
    }
    // The recorder's table names each track's language; where it names none, the program map may.
    for (int32_t i = 0; i < info.audioCount; ++i) {
        ESXAudioInfo& audio = info.audio[size_t(i)];
        for (const auto& [pid, language] : fLanguages)
            if (pid == audio.pid)
                audio.language = language;
        // Runs after the table's languages are applied, so the program map fills in only where the
        // language is still 0.
        if (const auto mapped = fMapLanguages.find(audio.pid);
            audio.language == 0 && mapped != fMapLanguages.end())
            audio.language = int32_t(mapped->second);
    }
    fInfo = nullptr;
}

bool ESXFileInfo::ReadPrivateTable(const uint8_t* bytes, int64_t count)
{
    std::vector<uint8_t> section;
    bool gathering = false;
    const int64_t block = int64_t(kBlockPackets) * kPacket;
    for (int64_t blockStart = 0; count - blockStart >= kPacket; blockStart += block) {
        // A block that does not open with a sync byte ends the search, while sync lost inside a
        // block only skips to the next one. A section half gathered carries over between blocks.
        if (bytes[blockStart] != 0x47)
            return false;
        const int64_t blockEnd = std::min(blockStart + block, count);
        for (int64_t at = blockStart; blockEnd - at >= kPacket && bytes[at] == 0x47; at += kPacket) {
            const uint8_t* p = bytes + at;
            const int32_t pid = (p[1] & 0x1F) << 8 | p[2];
            // Control value 1 means payload with no adaptation field, which is what lets the code
            // below take the payload to start at byte 4.
            if (pid != kKRTPID || (p[3] >> 4 & 3) != 1)
                continue;
            if (gathering) {
                section.insert(section.end(), p + 4, p + kPacket);
            } else if ((p[1] & 0x40) && p[4] == 0 && p[5] == kKRTTableId && U32(p + 5 + 8) == kKRTMagic) {
                section.assign(p + 5, p + 5 + kTableBytesInFirstPacket);
                gathering = true;
            } else {
                continue;
            }
            // The 12-bit length counts the bytes after the first three. A length of 200 needs 203:
            // the first packet supplies 183, the second brings the total to 367, and the surplus
            // is left out of the parse.
            const int64_t needed = 3 + ((section[1] & 0x0F) << 8 | section[2]);
            if (section.size() <= 16 || int64_t(section.size()) < needed)
                continue;
            const TSSectionKRT table(section.data(), needed);
            for (const PESPID& stream : table.streams) {
                if (stream.type < 0 || stream.type > esx::kKindH264)
                    continue;
                // Thirteen bits keep the index within 0 to 8191, matching kPIDs.
                const int32_t streamPID = stream.PID & 0x1FFF;
                switch (stream.type) {
                case esx::kKindMPEGVideo:
                case esx::kKindMPEG4Video:
                case esx::kKindH264:
                    fKinds[size_t(streamPID)] = uint8_t(stream.type);
                    fVideoWanted = true;
                    break;
                case esx::kKindMPEGAudio:
                case esx::kKindAC3:
                case esx::kKindDTS:
                case esx::kKindLPCM:
                case esx::kKindLATM:
                case esx::kKindAAC:
                    fKinds[size_t(streamPID)] = uint8_t(stream.type);
                    ++fAudioWanted;
                    break;
                case esx::kKindVBI:
                    fKinds[size_t(streamPID)] = esx::kKindVBI;
                    fInfo->vbiPID = streamPID;
                    break;
                default: break;
                }
                fLanguages.emplace_back(streamPID, stream.language);
            }
            // The low byte must be nonzero and the next byte 4: 0x0401 sets the flag, 0x0400 does
            // not.
            fInfo->recorderFlag = (table.flags & 0xFF) != 0 && (table.flags >> 8 & 0xFF) == 4;
            return true;
        }
    }
    return false;
}

void ESXFileInfo::DataArrived(uint32_t codec, int32_t streamId, int32_t pid, int32_t unitStart, bool,
                              const uint8_t* payload, int32_t length)
{
    // Payload that arrives outside a probe has no result to go to.
    if (!fInfo)
        return;
    if (IsAudio(codec))
        AudioArrived(codec, streamId, pid, unitStart != 0, payload, length);
    else if (IsVideo(codec) && fInfo->video.codec == 0)
        VideoArrived(codec, streamId, pid, payload, length);
}

void ESXFileInfo::AudioArrived(uint32_t codec, int32_t streamId, int32_t pid, bool unitStart,
                               const uint8_t* payload, int32_t length)
{
    ESXInfo& info = *fInfo;
    if (info.audioCount >= ESXInfo::kMaxAudio)
        return;
    for (int32_t i = 0; i < info.audioCount; ++i)
        if (info.audio[size_t(i)].pid == pid)
            return;
    // A PID keeps the slot it claims, and claims one only once a header has been found in its
    // payload. With all four taken, further PIDs are ignored.
    auto slot = std::find_if(fSlots.begin(), fSlots.end(), [&](const Slot& s) { return s.pid == pid; });
    if (slot == fSlots.end()) {
        slot = std::find_if(fSlots.begin(), fSlots.end(), [](const Slot& s) { return s.pid == -1; });
        if (slot == fSlots.end())
            return;
        slot->count = 0;
    }
    // The first unused entry serves as scratch space for the finder. It counts as a result only
    // once audioCount passes it, so each path that does not confirm must clear it again.
    ESXAudioInfo& candidate = info.audio[size_t(info.audioCount)];
    int32_t found = -1;
    int32_t headerAt = 0;
    uint32_t mask = 0xFFFFFFFF;
    uint32_t clear = 0;
    switch (codec) {
    case esx::kMPEGAudio:
        found = FindMP2Sync(payload, length, candidate, false);
        // Drops the low ten bits, from the padding bit down, which may change from frame to frame;
        // sync, version, layer, bit rate and sample rate must repeat.
        mask = 0xFFFFFC00;
        break;
    case esx::kAC3Audio:
        found = FindAC3Sync(payload, length, candidate, false);
        // Skips the sync word and the checksum, which differs between frames. The mask also
        // ignores the lowest bit of the frame size code, which can alternate at 44.1 kHz: 0x54 and
        // 0x55 both compare as 0x54.
        headerAt = 4;
        mask = 0xFEFFFF00;
        break;
    case esx::kAACAudio:
        found = FindAACSync(payload, length, candidate, false);
        mask = 0xFFFFFFF0;
        break;
    case esx::kLATMAudio:
        // The sync word alone: each frame's length follows it.
        found = FindLATMSync(payload, length, candidate);
        mask = 0xFFE00000;
        break;
    default:
        // The LPCM header opens a PES payload, which only a unit start guarantees.
        if (unitStart)
            found = GetPCMInfo(payload, length, candidate);
        clear = 0x000F0000;
        break;
    }
    // All four compared bytes must lie inside this payload; for AC-3 that means eight bytes from
    // the sync word.
    if (found < 0 || length - found < headerAt + 4) {
        candidate = {};
        return;
    }
    const uint32_t masked = U32(payload + found + headerAt) & mask & ~clear;
    // The first header sets the count to 1 and two matching ones bring it to 3, which confirms the
    // stream. A different header starts again at 1, but a payload without a usable header leaves
    // the count alone.
    if (slot->count > 0 && slot->pid == pid && slot->maskedHeader == masked) {
        if (++slot->count >= kConfirmations) {
            candidate.codec = codec;
            candidate.pid = pid;
            candidate.streamID = streamId;
            ++info.audioCount;
            return;
        }
    } else {
        *slot = {pid, masked, 1};
    }
    candidate = {};
}

void ESXFileInfo::VideoArrived(uint32_t codec, int32_t streamId, int32_t pid, const uint8_t* payload,
                               int32_t length)
{
    // Payload is collected until 4096 bytes are there to search. A piece that would take the
    // buffer past 8192 is dropped whole, not split.
    if (int32_t(fGathered.size()) < kGatherEnough) {
        if (int32_t(fGathered.size()) + length > kGatherBytes)
            return;
        fGathered.insert(fGathered.end(), payload, payload + length);
        if (int32_t(fGathered.size()) < kGatherEnough)
            return;
    }
    ESXVideoInfo& video = fInfo->video;
    const int32_t size = int32_t(fGathered.size());
    const int32_t found = codec == esx::kMPEGVideo    ? FindSequenceHeader(fGathered.data(), size, video)
                          : codec == esx::kMPEG4Video ? FindVideoObject(fGathered.data(), size, video)
                                                      : FindAVCSequence(fGathered.data(), size, video);
    if (found >= 0 && found < size) {
        video.codec = codec;
        video.pid = pid;
        video.streamID = streamId;
        return;
    }
    video = {};
    // Only the oldest 2048 bytes go, so a header cut off at the end of the buffer can still be
    // completed by later payload. From 4200 bytes, 2152 remain.
    fGathered.erase(fGathered.begin(), fGathered.begin() + std::min(kGatherDrop, size));
}
