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
constexpr int64_t kSequenceHeaderBytes = 8;
constexpr int64_t kPictureHeaderBytes = 2;

}  // namespace

CMediaScanner::CMediaScanner(const TFSSpec& file) : fFile(file) {}

void CMediaScanner::SetNV_PCKClient(CMediaMuxerNV_PCKClient* client)
{
    fClient = client;
}

void CMediaScanner::ScanSector(std::span<const uint8_t> sector, int32_t sectorIndex, MPEGTool_VideoFrameInfo& info,
                               int64_t& runningTime, CMediaMuxerNV_PCKClient* client)
{
    BitIO io = BitIO::ForReading(sector);
    if (sector.size() < 4 || io.GetBits(32) != kPackStartCode)
        return;
    int32_t muxRate = 0;
    int32_t scrExtension = 0;
    CMPEGTool::GetSCR(&io, &muxRate, &scrExtension, 0);
    // Every byte the sector holds is scanned, up to its last: a picture missed near the end would put
    // every later entry a frame early. A header cut off by the sector's end is not read into zeros.
    const auto size = static_cast<int64_t>(sector.size());
    uint32_t window = 0xFFFFFFFF;
    while (io.GetBytePosition() < size) {
        window = (window << 8) | io.GetBits(8);
        const int64_t left = size - io.GetBytePosition();
        if (window == kSequenceHeaderCode) {
            if (left >= kSequenceHeaderBytes)
                CMPEGTool::GetVideoInfoFromSequenceHeader(&io, &info);
        } else if (window == kPictureStartCode) {
            info.pictureCodingType = 0;
            if (left >= kPictureHeaderBytes)
                CMPEGTool::GetVideoInfoFromPictureHeader(&io, &info);
            if (info.pictureCodingType == kIPicture && client) {
                MediaInformationEntry entry;
                entry.mFirstSector = sectorIndex;
                entry.mSectorCount = 1;
                entry.mVideoStart = runningTime;
                entry.mAudioStart = runningTime;
                client->PutNV_PCK_Info(&entry);
            }
            runningTime += info.frameDuration;
        }
    }
}

int32_t CMediaScanner::EncodeSelf()
{
    std::unique_ptr<CMediaReader> reader = CMediaReader::CreateMediaReader(fFile, true, 0, 0);
    if (reader) {
        reader->Open();
        const int64_t length = reader->GetLength();
        MPEGTool_VideoFrameInfo info;
        int64_t position = 0;
        int64_t runningTime = 0;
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
            ScanSector(std::span<const uint8_t>(sector.data(), static_cast<size_t>(got)), index, info, runningTime,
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
