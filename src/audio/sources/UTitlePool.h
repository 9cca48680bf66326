#pragma once

#include "audio/sources/CTitles.h"

#include <cstdint>
#include <vector>

// The title records of the audio CDs seen in this process, one per disc id; the only way the rest of the
// program reaches titles. Used under the program's global lock; it has no lock of its own.
namespace UTitlePool {

// The record of the disc, made when there is none (`tracks` is used only then).
CTitles& GetTitles(uint32_t id, int16_t tracks = 0);
CTitles& GetTitlesFromTOC(const CTOC& toc);

bool HasCustomTitles(uint32_t id);
int16_t GetNumTracks(uint32_t id);
int32_t GetDiscNumberInSet(uint32_t id);
int32_t GetDiscTotalInSet(uint32_t id);
TCFString GetCDDBMuiID(uint32_t id);
TCFString GetCDDBMediaID(uint32_t id);
uint32_t GetDiscYear(uint32_t id);
uint32_t GetTrackYear(uint32_t id, int16_t k);
TCFString GetDiscComposer(uint32_t id);
TCFString GetTrackComposer(uint32_t id, int16_t k);
void SetDiscArtist(uint32_t id, const TCFString& artist);
TCFString GetDiscArtist(uint32_t id);
void SetTrackArtist(uint32_t id, int16_t k, const TCFString& artist);
TCFString GetTrackArtist(uint32_t id, int16_t k);
TCFString GetTrackArtist(const CTOC& toc, int16_t k);
void SetDiscTitle(uint32_t id, const TCFString& title);
TCFString GetDiscTitle(uint32_t id);
void SetTrackTitle(uint32_t id, int16_t k, const TCFString& title);
TCFString GetTrackTitle(uint32_t id, int16_t k);
TCFString GetTrackTitle(const CTOC& toc, int16_t k);
// The disc artist, " - ", then the disc title.
TCFString GetDiscTitleAndArtist(uint32_t id);

// Saves every changed record (a failure is shown), then notes the database's state.
void Save();
// When another program changed the database since the last save: saves and drops every record, so
// that the next question reads the disc anew; true when it did.
bool FlushIfNecessary();
// Drops every record, each saved as it goes when changed (for tests and the end of the program).
void Dispose();

// The online database lookup and submission, which this version has no service for: kErrParam.
int32_t GetTitlesFromCDDB(uint32_t id, const std::vector<CTOC>* tocs);
int32_t SubmitTitlesToCDDB(uint32_t id);

}  // namespace UTitlePool
