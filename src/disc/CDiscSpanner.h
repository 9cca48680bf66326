#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDisc;
class CProgressIndicator;
class CRecorder;

// Spreads a files-and-folders disc that is too large over several discs, and writes the catalogue of what
// went where.
class CDiscSpanner {
public:
    CDiscSpanner();
    ~CDiscSpanner();

    void SetOriginalDisc(CDisc* disc) { fOriginal = disc; }
    CDisc* GetOriginalDisc() const { return fOriginal; }
    // True for a files-and-folders data disc.
    bool CanSpanDisc() const;
    void SetDestinationDiscSizeSectors(int32_t sectors) { fDestinationSectors = sectors; }
    int32_t GetDestinationDiscSizeSectors() const { return fDestinationSectors; }
    // Splitting needs the recorders' media and the window layer: kErrUnimplemented for now.
    void CreateDiscsToWrite(CRecorder* recorder);
    // False when the user declines; the question needs the window layer, so it declines for now.
    bool GetUserConfirmation();
    // From 0; null outside the discs made.
    CDisc* GetSpannedDisc(int32_t index) const;
    int32_t GetNumSpannedDiscs() const { return static_cast<int32_t>(fSpanned.size()); }

    // Writes a gzip-compressed XML property list of the original disc into a new temporary file and
    // answers its length; 0 (and nothing written) when the original is not a files-and-folders data disc.
    int64_t CreateFinalXML(bool forCatalog, TFSSpec& file, CRecorder* recorder, CProgressIndicator* progress);

    // The time the spanner was made (seconds since 1 January 2001).
    double GetTime() const { return fTime; }

private:
    CDisc* fOriginal = nullptr;
    int32_t fDestinationSectors = 0;
    std::vector<std::unique_ptr<CDisc>> fSpanned;
    double fTime = 0;
};
