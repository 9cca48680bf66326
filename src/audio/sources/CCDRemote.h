#pragma once

#include "audio/sources/CTitles.h"

#include <cstdint>
#include <span>
#include <string>

// The titles of audio CDs in the legacy CD programs file, a resource file kept in the program's data
// folder under the name of message 2112, item 1. Only read: titles are written to the CD-information
// database. Per disc, found through the index 'IndX' 128 by its disc key, resources of one id r hold its
// disc and track titles ('STR#'), its program ('ProG': tracks in BCD) and, optionally, artists ('ART#'),
// genre ids ('GEN#') and the online database ids ('MED#').
class CCDRemote {
public:
    static constexpr int16_t kFileNameStrings = 2112;
    static constexpr int16_t kIndexID = 128;
    // No index in the file.
    static constexpr int32_t kErrNoIndex = -192;

    // Fills the record from the file; 0 or the failure's code: 1 without the file, -192 without its
    // index, -12345 for a disc it does not know, -50 for a damaged file.
    static int16_t GetTitles(CTitles& titles, TCFString* why = nullptr);
    static std::string GetRemotePath();

    // The disc id with its lead-out minute, second and frame in BCD.
    static uint32_t DiscKey(uint32_t discID);
    // The titles of a disc from the stored resource map of the file; failures throw LException.
    static void ReadPrograms(std::span<const uint8_t> resourceMap, uint32_t discID, tTitleLists& lists);
    // Item j, from 0, of a string list (a 16-bit count, then length-prefixed strings); empty at or past
    // the count. A list whose strings run past its end throws kErrParam.
    static TCFString XGetIndString(std::span<const uint8_t> list, int32_t j);
};
