#include "disc/CReaderSessionSource.h"

#include "core/LException.h"
#include "recording/CReader.h"

#include <algorithm>

namespace {

// A read of a directory is split so that one request stays a modest transfer for a drive.
constexpr int64_t kMaxBlocksPerRead = 64;

}  // namespace

CReaderSessionSource::CReaderSessionSource(CReader& reader) : fReader(reader)
{
    fReader.SetBlockSize(CBuilder::kSectorSize);
}

void CReaderSessionSource::ReadBlocks(int64_t first, int64_t count, std::span<uint8_t> out)
{
    if (first < 0 || count < 0 || out.size() < size_t(count * CBuilder::kSectorSize))
        LException::Throw(kErrParam);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kMaxBlocksPerRead, count - done);
        fReader.ReadBlocks(first + done, int32_t(n), out.data() + done * CBuilder::kSectorSize);
        done += n;
    }
}
