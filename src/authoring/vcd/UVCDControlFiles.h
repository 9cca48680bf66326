#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The fixed-size files of a Video CD's or Super Video CD's control folder (INFO, ENTRIES, TRACKS.SVD and
// SEARCH.DAT), the fields that playback control sets in them, and the sector arithmetic of the data
// track's layout. Numbers are big-endian; addresses are sectors of 1/75 second written as BCD minutes,
// seconds and frames.
struct UVCDControlFiles {
    static constexpr int32_t kInfoSize = 2048;
    static constexpr int32_t kEntriesSize = 2048;
    // A whole sector, whatever the track count: players and the Video CD tools refuse a shorter file.
    static constexpr int32_t kTracksSize = 2048;
    static constexpr int32_t kMaxEntries = 500;
    static constexpr int32_t kMaxSegmentItems = 1980;
    static constexpr int32_t kMaxPALTracks = 98;
    static constexpr int32_t kSearchSize = 98314;
    static constexpr int32_t kMaxScanPoints = 32767;
    // One scan point every half second of a 90 kHz clock.
    static constexpr int64_t kScanInterval = 45000;
    // Where INFO, ENTRIES, LOT and PSD lie in the data track.
    static constexpr int32_t kInfoSector = 150;
    static constexpr int32_t kEntriesSector = 151;
    static constexpr int32_t kLOTSector = 152;
    static constexpr int32_t kPSDSector = 184;
    // The bytes of one sector of an ITEM file, and the sectors of 1/75 second in a second.
    static constexpr int32_t kRawSectorSize = 2352;
    static constexpr int32_t kSectorsPerSecond = 75;

    // Fresh files with their identifiers and versions; the album name is cut to 16 characters.
    static std::vector<uint8_t> NewInfo(bool superVideoCD, const std::string& album);
    static std::vector<uint8_t> NewEntries(bool superVideoCD);
    static std::vector<uint8_t> NewTracks();
    static std::vector<uint8_t> NewSearch();

    // ---- INFO
    static void ClearPALFlags(std::span<uint8_t> info);
    // kErrParam for a track index outside the 98 tracks of the flags.
    static void SetPALFlag(std::span<uint8_t> info, int32_t mpegTrack);
    // The playback-control fields: PSD size, first segment address, offset multiplier, highest list ID,
    // segment count and each segment's content byte. kErrParam for more than 1,980 segments.
    static void WritePlaybackControl(std::span<uint8_t> info, int64_t psdSize, int32_t firstSegmentSector,
                                     int32_t listCount, std::span<const uint8_t> segmentContents);
    // The content byte of a still segment of the TV standard.
    static uint8_t SegmentContentByte(bool superVideoCD, bool pal);

    // ---- ENTRIES
    static void ClearEntries(std::span<uint8_t> entries);
    // Appends the entry of an MPEG track (disc track number, start sector); kErrParam past 500 entries.
    static void AppendEntry(std::span<uint8_t> entries, int32_t track, int32_t startSector);

    // ---- TRACKS.SVD
    // Clears everything after the header.
    static void ClearTracks(std::span<uint8_t> tracks);
    // The playing time (sectors) and content byte of MPEG track k of m, and the track count k + 1.
    static void SetTrackPlayingTime(std::span<uint8_t> tracks, int32_t k, int32_t sectors);
    static void SetTrackContent(std::span<uint8_t> tracks, int32_t k, int32_t m, bool pal);
    static void SetTrackCount(std::span<uint8_t> tracks, int32_t count);

    // ---- layout
    // The first sector of the segment area: the first multiple of 75 not below the PSD's end.
    static int32_t FirstSegmentSector(int32_t psdSectors);
    // The sector after an item of `sectors` and its padding: the smallest multiple of 150 that is at
    // least two sectors more than the item.
    static int32_t SegmentItemEnd(int32_t sectors);

    // ---- SEARCH.DAT
    // An index entry of a movie: its time on the disc's running clock (90 kHz) and its sector address.
    struct tScanEntry {
        int64_t time = 0;
        int32_t address = 0;
    };
    // For each half second of running time, the address of the entry nearest it; the entry still pending
    // when the entries end is left out.
    static std::vector<int32_t> ScanPoints(std::span<const tScanEntry> entries);
    static void WriteScanPoints(std::span<uint8_t> search, std::span<const int32_t> points);
};
