/*
 * Turns a test video made by ffmpeg into a stream with finished navigation packs. Encode makes the
 * file; AuthorNavPacks then loads it, has RecordVobus scan it for the table of VOBUs, and passes
 * that table to the navigation pack generator, whose packs go over the placeholders in place. The
 * scan counts in 2,048-byte sectors with a pack at the start of each.
 */
#include "AuthoredStreams.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace authoring_test {

namespace {

constexpr size_t kSector = 2048;

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Joins the 33 bits of a time stamp, in 1/90,000 second, and drops the marker bits between them.
// Bytes 21 00 05 BF 21 give 2 << 15 | 191 << 7 | 16 = 90,000, one second.
int64_t Pts(const uint8_t* at)
{
    return int64_t((at[0] >> 1) & 7) << 30 | int64_t(at[1]) << 22 | int64_t(at[2] >> 1) << 15 |
           int64_t(at[3]) << 7 | int64_t(at[4] >> 1);
}

}  // namespace

std::vector<MediaInformationEntry> RecordVobus(const std::vector<uint8_t>& stream, int vobusPerCell, bool pal)
{
    std::vector<MediaInformationEntry> entries;
    const size_t sectors = stream.size() / kSector;
    int64_t lastPts = 0;
    for (size_t s = 0; s < sectors; ++s) {
        const uint8_t* pack = stream.data() + s * kSector;
        if (UNavPack::IsNavPack(UNavPack::Pack(pack, kSector))) {
            // A VOBU's length is known only when the next one starts.
            if (!entries.empty())
                entries.back().mSectorCount = int32_t(s) - entries.back().mFirstSector;
            MediaInformationEntry entry;
            entry.mFirstSector = int32_t(s);
            const uint8_t* h = pack + 4;
            entry.mSCR = int64_t((h[0] >> 3) & 7) << 30 | int64_t(h[0] & 3) << 28 | int64_t(h[1]) << 20 |
                         int64_t(h[2] >> 3) << 15 | int64_t(h[2] & 3) << 13 | int64_t(h[3]) << 5 |
                         (h[4] >> 3);
            // Cell numbers start at 1: with four VOBUs a cell, entries 0 to 3 get 1 and entry 4
            // gets 2.
            entry.mNavWork = int32_t(1 << 16 | (1 + int(entries.size()) / vobusPerCell));
            entries.push_back(entry);
            continue;
        }
        // The low three bits of byte 13 count the stuffing bytes behind the 14-byte pack header.
        size_t at = 14 + (pack[13] & 7);
        while (at + 9 <= kSector && U32(pack + at) >> 8 == 1) {
            const uint8_t id = pack[at + 3];
            const size_t length = size_t(pack[at + 4]) << 8 | pack[at + 5];
            const bool media = id == 0xE0 || id == 0xBD;
            if (media && (pack[at + 7] & 0x80) && !entries.empty()) {
                const int64_t pts = Pts(pack + at + 9);
                MediaInformationEntry& entry = entries.back();
                if (id == 0xE0) {
                    lastPts = std::max(lastPts, pts);
                    // Zero stands for no time yet, so a later stamp doesn't replace the first.
                    if (entry.mVideoStart == 0)
                        entry.mVideoStart = pts;
                } else if (entry.mAudioStart == 0) {
                    entry.mAudioStart = pts;
                }
            }
            if (id == 0xE0 && !entries.empty())
                entries.back().mLastVideoSector = int32_t(s);
            at += 6 + length;
        }
    }
    entries.back().mSectorCount = int32_t(sectors) - entries.back().mFirstSector;
    MediaInformationEntry end;
    end.mFirstSector = int32_t(sectors);
    // One frame is 90,000 / 25 = 3,600 ticks, or 90,000 × 1,001 / 30,000 = 3,003.
    end.mVideoStart = lastPts + (pal ? 3600 : 3003);
    entries.push_back(end);
    return entries;
}

void AuthorNavPacks(const fs::path& vob, int vobusPerCell, std::span<const HLInfo> highlights, bool pal)
{
    std::vector<uint8_t> stream = ReadBytes(vob);
    ASSERT_EQ(stream.size() % kSector, 0u);
    std::vector<MediaInformationEntry> entries = RecordVobus(stream, vobusPerCell, pal);
    size_t index = 0;
    // The callback counts on getting the packs in the order of the entries, one a call.
    UNavPack::GenerateNavPacks(
        entries, pal,
        [&](UNavPack::Pack pack) {
            std::copy(pack.begin(), pack.end(),
                      stream.begin() + ptrdiff_t(size_t(entries[index++].mFirstSector) * kSector));
        },
        highlights);
    WriteBytes(vob, stream);
}

void Encode(const fs::path& out, const std::string& video, int seconds, bool audio, int gop)
{
    std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i " + Quoted(video);
    if (audio)
        command += " -f lavfi -i 'sine=frequency=330:sample_rate=48000,aeval=val(0)*0.6+random(0)*0.05' -c:a "
                   "ac3 -b:a 192k -ac 2";
    else
        command += " -an";
    // Closed GOPs of a fixed length without B pictures; the huge scene threshold keeps picture
    // changes from starting extra ones.
    command += " -t " + std::to_string(seconds) + " -c:v mpeg2video -g " + std::to_string(gop) +
               " -bf 0 -flags +cgop -sc_threshold 1000000000 -b:v 5M -maxrate 8M -bufsize 1835k -aspect 4:3 "
               "-f dvd " +
               Quoted(out.string());
    ShellOutput(command);
}

}  // namespace authoring_test
