#include "media/convert/threads/CMediaScanner.h"

#include "core/BitIO.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/mpeg/CMPEGTool.h"
#include "media/convert/probe/CMediaReader.h"
#include "media/convert/settings/CMediaInformation.h"
#include "media/convert/threads/CMediaEncoderProgressHandler.h"
#include "media/convert/threads/CMediaMuxerNV_PCKClient.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr int32_t kIPicture = 1;
// The fixed parts behind the start codes: sizes, rate and buffer; temporal reference and type.
constexpr size_t kSequenceHeaderBytes = 8;
constexpr size_t kPictureHeaderBytes = 2;

}  // namespace

CMediaScanner::CMediaScanner(const TFSSpec& file) : fFile(file) {}

void CMediaScanner::SetNV_PCKClient(CMediaMuxerNV_PCKClient* client)
{
    fClient = client;
}

namespace {

constexpr uint32_t kProgramEndCode = 0x000001B9;

// Where the payload of the PES packet whose header begins at `at` starts, past the header's time stamps
// as the MPEG tool reads them (MPEG-1 or MPEG-2 form); `end` if the header does not fit.
size_t PayloadStart(std::span<const uint8_t> data, size_t at, size_t end)
{
    if (at >= end)
        return end;
    BitIO io = BitIO::ForReading(data.subspan(at, end - at));
    Int64 dts = 0;
    Int64 pts = 0;
    CMPEGTool::GetDtsPts(&io, &dts, &pts, 0);
    return std::min(end, at + size_t(std::max<int64_t>(io.GetBytePosition(), 0)));
}

// Calls `video` with each run of video bytes the pack in `sector` carries, in order.
template <class F>
void ForEachVideoPayload(std::span<const uint8_t> sector, F video)
{
    const size_t size = sector.size();
    if (size < 14 || (uint32_t(sector[0]) << 24 | uint32_t(sector[1]) << 16 | uint32_t(sector[2]) << 8 |
                      sector[3]) != kPackStartCode)
        return;
    size_t at = sector[4] >> 6 == 1 ? 14 + (sector[13] & 7) : 12;
    while (at + 6 <= size) {
        const uint32_t code = uint32_t(sector[at]) << 24 | uint32_t(sector[at + 1]) << 16 |
                              uint32_t(sector[at + 2]) << 8 | sector[at + 3];
        if (code >> 8 != 1 || code == kProgramEndCode || code == kPackStartCode)
            return;
        const size_t end = std::min(size, at + 6 + (size_t(sector[at + 4]) << 8 | sector[at + 5]));
        if ((code & 0xF0) == 0xE0) {
            const size_t payload = PayloadStart(sector, at + 6, end);
            if (payload < end)
                video(sector.subspan(payload, end - payload));
        }
        at = end;
    }
}

}  // namespace

void CMediaScanner::ScanSector(std::span<const uint8_t> sector, int32_t sectorIndex,
                               MPEGTool_VideoFrameInfo& info, ScanState& state,
                               CMediaMuxerNV_PCKClient* client)
{
    // A header cut off by the stream's end is not read into zeros: it waits for bytes that never come.
    const auto finish = [&] {
        BitIO io = BitIO::ForReading(std::span<const uint8_t>(state.header.data(), state.have));
        if (state.code == kSequenceHeaderCode) {
            CMPEGTool::GetVideoInfoFromSequenceHeader(&io, &info);
        } else {
            info.pictureCodingType = 0;
            CMPEGTool::GetVideoInfoFromPictureHeader(&io, &info);
            if (info.pictureCodingType == kIPicture && client) {
                MediaInformationEntry entry;
                entry.mFirstSector = state.codeSector;
                entry.mSectorCount = 1;
                entry.mVideoStart = state.runningTime;
                entry.mAudioStart = state.runningTime;
                client->PutNV_PCK_Info(&entry);
            }
            state.runningTime += info.frameDuration;
        }
        state.code = 0;
        state.need = 0;
    };
    ForEachVideoPayload(sector, [&](std::span<const uint8_t> video) {
        for (const uint8_t byte : video) {
            if (state.need != 0) {
                state.header[state.have++] = byte;
                if (state.have == state.need)
                    finish();
                continue;
            }
            state.window = state.window << 8 | byte;
            state.sectors = {state.sectors[1], state.sectors[2], state.sectors[3], sectorIndex};
            if (state.window == kSequenceHeaderCode || state.window == kPictureStartCode) {
                state.code = state.window;
                // The picture starts where its start code's first byte is, maybe in the sector before.
                state.codeSector = state.sectors[0];
                state.have = 0;
                state.need = state.window == kSequenceHeaderCode ? kSequenceHeaderBytes : kPictureHeaderBytes;
                state.window = 0xFFFFFFFF;
            }
        }
    });
}

int32_t CMediaScanner::EncodeSelf()
{
    std::unique_ptr<CMediaReader> reader = CMediaReader::CreateMediaReader(fFile, true, 0, 0);
    if (reader) {
        reader->Open();
        const int64_t length = reader->GetLength();
        MPEGTool_VideoFrameInfo info;
        int64_t position = 0;
        ScanState state;
        std::array<uint8_t, kSectorSize> sector{};
        CMediaEncoderProgressHandler* handler = GetProgressHandler();
        while (position < length) {
            UPauseEncoder::BlockWhilePaused();
            // A reader may deliver a sector in pieces; only the stream's end leaves one short.
            int32_t got = 0;
            while (got < kSectorSize) {
                const int32_t n = reader->ReadSome(sector.data() + got, kSectorSize - got);
                if (n <= 0)
                    break;
                got += std::min(n, kSectorSize - got);
            }
            if (got == 0)
                break;
            const auto index = static_cast<int32_t>(position / kSectorSize);
            ScanSector(std::span<const uint8_t>(sector.data(), static_cast<size_t>(got)), index, info, state,
                       fClient);
            position += got;
            if (handler)
                handler->ProgressChanged(position, length);
        }
        reader->Close();
    }
    fEndOfSource = true;
    return 0;
}
