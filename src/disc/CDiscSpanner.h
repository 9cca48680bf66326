#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDisc;
class CProgressIndicator;
class CRecorder;

class CDiscSpanner;

// The window layer's question before a set of discs is written.
class CSpanningQuestion {
public:
    virtual ~CSpanningQuestion() = default;
    // True when the user wants the spanner's discs written.
    virtual bool ConfirmSpannedSet(const CDiscSpanner& spanner) = 0;
};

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
    // Makes the discs of the set: the original's files, in their disc order and in their folders, go
    // on the first disc while its volume fits the destination size, then on the next; a file larger
    // than a whole disc is cut into parts named "name.001", "name.002"... The discs are files-and-
    // folders discs of the original's type and settings, named by GenerateDestinationVolumeName, and
    // laid out as plain data: a VIDEO_TS folder spread over them keeps its files, not its layout. The
    // destination size comes from SetDestinationDiscSizeSectors, or, when that is 0, from the
    // recorder's free space. kErrParam when the disc cannot be spanned or no size is known, and
    // kErrMediumTooSmall when a disc could not hold even its folders; no discs are kept then. The parts
    // and the files made in memory are read from the original's tree while the discs are written, so
    // the original stays as it is until then.
    void CreateDiscsToWrite(CRecorder* recorder);
    // The volume name of disc `index` (from 0) of the set: the original's name and the disc's number.
    TCFString GenerateDestinationVolumeName(int32_t index) const;
    // False when the user declines, when there are no discs, and when no question is installed (the
    // window layer installs one).
    bool GetUserConfirmation();
    static void SetQuestion(CSpanningQuestion* question);
    static CSpanningQuestion* GetQuestion();
    // From 0; null outside the discs made.
    CDisc* GetSpannedDisc(int32_t index) const;
    int32_t GetNumSpannedDiscs() const { return static_cast<int32_t>(fSpanned.size()); }

    // Writes a gzip-compressed XML property list of the original disc and answers its length; 0 (and
    // nothing written) when the original is not a files-and-folders data disc. A valid `file` names where
    // it goes (a file there is replaced only by the whole catalog); else it goes into a new temporary
    // file, which `file` then names.
    int64_t CreateFinalXML(bool forCatalog, TFSSpec& file, CRecorder* recorder, CProgressIndicator* progress);

    // The time the spanner was made (seconds since 1 January 2001).
    double GetTime() const { return fTime; }

private:
    class Filler;

    CDisc* fOriginal = nullptr;
    int32_t fDestinationSectors = 0;
    std::vector<std::unique_ptr<CDisc>> fSpanned;
    double fTime = 0;
};
