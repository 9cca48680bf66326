#pragma once

#include "audio/sources/CTOC.h"
#include "core/types/TCFString.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The 16-byte hash by which the CD-information database finds a disc.
using tDiscHash = std::array<uint8_t, 16>;

// The names of one audio CD: index 0 holds the disc's, 1 to the track count its tracks'. Every list has
// track count + 1 entries; a value for an index outside them is ignored.
struct tTitleLists {
    explicit tTitleLists(int16_t tracks = 0);

    // Stores `value` at `index` when the index is in range and the value differs; true when it did.
    bool Set(std::vector<TCFString>& list, int16_t index, const TCFString& value);
    bool SetYear(int16_t index, uint32_t year);
    TCFString Get(const std::vector<TCFString>& list, int16_t index) const;
    bool InRange(int16_t index) const { return index >= 0 && index <= numTracks; }

    int16_t numTracks = 0;
    std::vector<TCFString> titles;
    std::vector<TCFString> artists;
    std::vector<TCFString> composers;
    std::vector<TCFString> genreIDs;
    std::vector<uint32_t> years;
    TCFString mediaID;
    TCFString muiID;
    int32_t discCount = 1;
    int32_t discNumber = 1;
    bool compilation = false;
};

// The title record of one audio CD: disc and track titles, artists, composers, genre ids and years, its
// place in a set and the online database ids. Filled from the CD-information database, failing that from
// the legacy CD programs file, failing that from default names. A changed record is written back to the
// database by Save, at the latest when the record goes.
class CTitles {
public:
    // The message list of the titles: the default disc title, the word before a track's number, and the
    // note that titles could not be saved (^1 the disc title, ^2 the error number).
    static constexpr int16_t kStringsID = 1505;
    static constexpr int16_t kDefaultDiscTitle = 1;
    static constexpr int16_t kTrackWord = 2;
    static constexpr int16_t kSaveFailed = 3;

    // `tracks` 0 takes the number of audio tracks that the disc id holds in its top byte. The table of
    // contents comes from the drive pool; the disc may be in no drive.
    CTitles(uint32_t discID, int16_t tracks);
    // The same with the table of contents given (none for a disc in no drive).
    CTitles(uint32_t discID, int16_t tracks, const CTOC* toc);
    ~CTitles();
    CTitles(const CTitles&) = delete;
    CTitles& operator=(const CTitles&) = delete;

    void ICTitles();
    // Default names, then the database, then the legacy file; clears the changed flag.
    void Read();
    void SetDefaultTitles();
    // Writes a changed record to the database. A failure is shown (with `report`) or thrown; either way
    // the record stays changed, so the next save tries again.
    void Save(bool report);

    uint32_t GetDiscID() const { return fDiscID; }
    int16_t GetNumTracks() const { return fLists.numTracks; }
    const CTOC* GetTOC() const { return fTOC ? &*fTOC : nullptr; }
    void GetHash(tDiscHash& out) const { out = fHash; }
    const tDiscHash& GetHash() const { return fHash; }
    bool HasChanged() const { return fChanged; }
    bool IsStored() const { return fStored; }
    bool HasCustomTitles() const { return fChanged || fStored; }

    TCFString GetTrackTitle(int16_t k) const;
    TCFString GetTrackArtist(int16_t k) const { return fLists.Get(fLists.artists, k); }
    TCFString GetTrackComposer(int16_t k) const { return fLists.Get(fLists.composers, k); }
    TCFString GetTrackGenreID(int16_t k) const { return fLists.Get(fLists.genreIDs, k); }
    uint32_t GetTrackYear(int16_t k) const { return fLists.InRange(k) ? fLists.years[size_t(k)] : 0; }
    void SetTrackTitle(int16_t k, const TCFString& s) { Changed(fLists.Set(fLists.titles, k, s)); }
    void SetTrackArtist(int16_t k, const TCFString& s) { Changed(fLists.Set(fLists.artists, k, s)); }
    void SetTrackComposer(int16_t k, const TCFString& s) { Changed(fLists.Set(fLists.composers, k, s)); }
    void SetTrackGenreID(int16_t k, const TCFString& s) { Changed(fLists.Set(fLists.genreIDs, k, s)); }
    void SetTrackYear(int16_t k, uint32_t year) { Changed(fLists.SetYear(k, year)); }

    TCFString GetDiscTitle() const { return GetTrackTitle(0); }
    TCFString GetDiscArtist() const { return GetTrackArtist(0); }
    TCFString GetDiscComposer() const { return GetTrackComposer(0); }
    TCFString GetDiscGenreID() const { return GetTrackGenreID(0); }
    uint32_t GetDiscYear() const { return GetTrackYear(0); }
    void SetDiscTitle(const TCFString& s) { SetTrackTitle(0, s); }
    void SetDiscArtist(const TCFString& s) { SetTrackArtist(0, s); }
    void SetDiscComposer(const TCFString& s) { SetTrackComposer(0, s); }
    void SetDiscGenreID(const TCFString& s) { SetTrackGenreID(0, s); }
    void SetDiscYear(uint32_t year) { SetTrackYear(0, year); }

    TCFString GetCDDBMediaID() const { return fLists.mediaID; }
    TCFString GetCDDBMuiID() const { return fLists.muiID; }
    void SetCDDBMediaID(const TCFString& s) { Changed(SetValue(fLists.mediaID, s)); }
    void SetCDDBMuiID(const TCFString& s) { Changed(SetValue(fLists.muiID, s)); }
    int32_t GetDiscTotalInSet() const { return fLists.discCount; }
    int32_t GetDiscNumberInSet() const { return fLists.discNumber; }
    bool IsCompilation() const { return fLists.compilation; }

    // The lists themselves, as the databases read and write them. Filling them changes no flag.
    const tTitleLists& Lists() const { return fLists; }
    tTitleLists& MutableLists() { return fLists; }

private:
    void Changed(bool changed) { fChanged = fChanged || changed; }
    template <typename T>
    static bool SetValue(T& stored, const T& value)
    {
        if (stored == value)
            return false;
        stored = value;
        return true;
    }

    uint32_t fDiscID = 0;
    tDiscHash fHash{};
    // A copy: a drive that goes from the pool takes its table with it.
    std::optional<CTOC> fTOC;
    bool fChanged = false;
    bool fStored = false;
    tTitleLists fLists;
};

// "Track", two spaces and 5 for track 5; "Track", a space and 12 for track 12: the numbers line up.
TCFString DefaultTitleForTrack(int16_t k);
