#pragma once
// What the sound-file entries ask of every file a reader took: it reads as CD audio of the length it
// reports, at any position, and as silence well past its end; stored samples and frames of Layers I and II
// read the same whether read in order or not (another damaged compressed stream may decode otherwise after
// a seek); the 60-byte AIFF-C view leads its sound, or is refused for more sound than it can count; and a
// read never leaves the buffer it is given.
#include "audio/files/CMP2File.h"
#include "audio/files/CSoundFile.h"
#include "audio/files/CStoredSoundFile.h"
#include "audio/files/USoundFileHeaders.h"
#include "core/LException.h"

#include "support/BackwardsRead.h"
#include "support/FuzzRequire.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace soundfilereads {

// The sound is read at its start and at its end, this much of each: long files are not read whole. The
// pieces read from the back fall on no chunk edge.
inline constexpr int64_t kEndBytes = 1 << 13;
inline constexpr int64_t kPieceBytes = 2001 * 4 + 2;
// Reads well past the end, farther apart than the longest chunk (a fiftieth of a second) and where no
// sound reaches even through the rate filter: more of them than the cache holds chunks.
inline constexpr int64_t kFarStride = 1 << 16;
inline constexpr int kFarReads = int(CSoundFile::kCacheSlots) + 4;

// Reads an opened sound file as the entries check it.
inline void CheckSoundFileReads(const std::unique_ptr<CSoundFile>& reader)
{
    const int64_t length = reader->GetSoundDataLength();
    FuzzRequire(length >= 0 && length % 4 == 0 && reader->GetQTDataLength() == length + 60);
    const int64_t head = std::min(length, kEndBytes);
    const int64_t tail = std::max(head, length - kEndBytes);
    // The start, and the end with a little past it.
    const std::pair<int64_t, int64_t> stretches[] = {{0, head}, {tail, length + 8 - tail}};
    std::vector<char> straight[2];
    for (size_t s = 0; s < 2; ++s) {
        straight[s].resize(size_t(stretches[s].second));
        reader->ReadCDBytes(straight[s].data(), int32_t(stretches[s].second), stretches[s].first);
    }
    // Silence, wherever read: the chunks read there leave the cache holding none of the stretches, so
    // that the pieces read next are each converted after a seek.
    for (int n = 0; n < kFarReads; ++n) {
        char far[4] = {1, 1, 1, 1};
        reader->ReadCDBytes(far, sizeof far, length + (n + 1) * kFarStride);
        FuzzRequire(std::all_of(std::begin(far), std::end(far), [](char b) { return b == 0; }));
    }
    // Only the readers that always decode a frame from the same state are held to reading the same from
    // the back: a file any other reader took may be damaged. The others are read back over the start
    // alone, which takes them through the same seeks; their end read backwards would only decode the
    // whole stream again, twice, to be compared with nothing.
    const bool same = dynamic_cast<CStoredSoundFile*>(reader.get()) || dynamic_cast<CMP2File*>(reader.get());
    for (size_t s = 0; s < (same ? 2u : 1u); ++s) {
        const auto [start, bytes] = stretches[s];
        const std::vector<char> backwards =
            ReadBackwards(start, bytes, kPieceBytes, [&](char* into, int32_t count, int64_t at) {
                reader->ReadCDBytes(into, count, at);
            });
        FuzzRequire(!same || backwards == straight[s]);
    }
    char view[70];
    char first[10];
    if (reader->GetQTDataLength() > USoundFileHeaders::kMaxFileLength) {
        // More sound than an AIFF-C header can count is refused there, with its own error.
        bool refused = false;
        try {
            reader->ReadQTData(view, sizeof view, 0);
        } catch (const LException& error) {
            refused = error.GetErrorCode() == USoundFileHeaders::kErrTooLargeForHeader;
        }
        FuzzRequire(refused);
    } else {
        reader->ReadQTData(view, sizeof view, 0);
        reader->ReadCDBytes(first, sizeof first, 0);
        FuzzRequire(std::memcmp(view, "FORM", 4) == 0 && std::memcmp(view + 60, first, sizeof first) == 0);
    }
    TCFString name, kind;
    reader->GetDescription(name, kind);
    reader->GetTrackTitle();
}

}  // namespace soundfilereads
