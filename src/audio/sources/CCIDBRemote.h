#pragma once

#include "audio/sources/CTitles.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A disc as the CD-information database hashes it: its tracks' numbers and absolute start times, then
// the lead-out (track number n + 1).
struct CIDBTrackList {
    struct Record {
        uint32_t trackNumber = 0;
        uint8_t minute = 0;
        uint8_t second = 0;
        uint8_t frame = 0;
        uint8_t kind = 0;  // 1 audio, 5 data; 0 for the lead-out
    };
    uint32_t count = 0;
    std::array<Record, CTOC::kMaxTracks + 1> records{};
};

// The titles of audio CDs in the file "CD Info.cidb" of the user's data folder ($XDG_DATA_HOME/quilvar,
// else ~/.local/share/quilvar). A disc is found by a hash of its table of contents and by its disc id.
//
// The file, all numbers big-endian: a 20-byte header ('cidb', 20, file length, version 1, 0, index
// offset), album records and holes, and last the index ('indx', 12 + 24 x count, count, then per disc its
// hash, the offset of its album and its disc id, sorted by hash). An album is 'albm', the room it takes,
// the length its items fill from byte 12, then items of a type, their whole length and data.
//
// A read refuses a file whose header, index, albums or items do not lie within their container. A write
// builds the whole new file in memory and puts it in place of the old one only once it is written and on
// the disk, so an interrupted write leaves the old database as it was.
class CCIDBRemote {
public:
    static constexpr const char* kFileName = "CD Info.cidb";
    static constexpr size_t kHeaderSize = 20;
    static constexpr size_t kIndexHeadSize = 12;
    static constexpr size_t kIndexEntrySize = 24;
    static constexpr size_t kEmptySize = kHeaderSize + kIndexHeadSize;
    // The text fed to the disc hash before the tracks.
    static constexpr char kCIDBInitVector[24] = "quilvar-cd-info-hash-01";

    // The disc not being in the database.
    static constexpr int32_t kErrDiscUnknown = -12345;

    // Fills the record from the database; 0, or the failure's code (1 when there is no database). The
    // record keeps what it had on failure; `why`, when given, receives a message for the user.
    static int16_t GetTitles(CTitles& titles, TCFString* why = nullptr);
    // Writes the record into the database, made when missing; 0 or the failure's code.
    static int16_t PutTitles(const CTitles& titles, TCFString* why = nullptr);

    static uint32_t GetDiscID(const CTOC& toc) { return toc.GetDiscID(); }
    // The hash and the database's disc id; a zero hash and 0 for no table or an empty one.
    static uint32_t GetDiscHashAndID(const CTOC* toc, tDiscHash& hash);
    static void CalculateDiscHashAndIDForTrackList(const CIDBTrackList& list, tDiscHash& hash, uint32_t& id);
    static void CTOCToTrackList(const CTOC& toc, CIDBTrackList& list);
    // From a full-TOC answer (READ TOC format 2, binary addresses).
    static void CDTocToTrackList(std::span<const uint8_t> rawTOC, CIDBTrackList& list);
    // The mounted audio-CD volume of a disc: none on this system (see Refresh).
    static int16_t FindVolumeForTrackList(const CIDBTrackList& list);
    static void Refresh();

    // A value that changes whenever the file is replaced or changed; 0 when there is no file.
    static uint32_t GetRemoteModDate();
    static std::string GetRemotePath();
    // The folder of the program's data files, made when `create` and missing.
    static std::string GetDataFolder(bool create);

    // ---- The stored form, over a whole file's bytes. Failures throw LException: kErrParam with a
    // ---- message that says what is wrong for a damaged file.
    static std::vector<uint8_t> EmptyDatabase();
    static void CheckContainer(std::span<const uint8_t> file);
    // The album record of a disc (its whole room), or none.
    static std::optional<std::span<const uint8_t>> FindAlbum(std::span<const uint8_t> file, uint32_t id,
                                                             const tDiscHash& hash);
    static void ReadAlbum(std::span<const uint8_t> album, tTitleLists& lists);
    static std::vector<uint8_t> NewAlbum(const tTitleLists& lists);
    // Puts the album into the file's bytes: over the disc's old record when that has room, else after
    // the last record with the old one left as a hole; the index follows it.
    static void WriteAlbum(std::vector<uint8_t>& file, uint32_t id, const tDiscHash& hash,
                           std::span<const uint8_t> album);

    // The volume whose titles were written last; there are none to remount here, so it stays 0.
    static inline int16_t sDirtyVRefNum = 0;
};
