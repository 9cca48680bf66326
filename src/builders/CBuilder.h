#pragma once

#include "core/CProgressIndicator.h"

#include <cstdint>
#include <span>

// Receives the sectors of a volume in order. The recording layer's sectorizer implements it; it may throw
// (an LException, kErrUserCanceled for a cancel) to stop the build, and the builder lets that pass.
class CSectorSink {
public:
    virtual ~CSectorSink() = default;
    // A whole number of sectors of the builder's sector size, valid only during the call.
    virtual void PutSectors(std::span<const uint8_t> sectors) = 0;
};

// The base of every volume builder. PrepareToBuild fixes the layout, after which GetNumSectors is exact;
// the sectors are then produced in order, any number of times, into a sink. File data is read in pieces
// while it streams, so memory stays bounded whatever the size of the volume.
class CBuilder {
public:
    static constexpr int32_t kSectorSize = 2048;

    CBuilder() = default;
    CBuilder(const CBuilder&) = delete;
    CBuilder& operator=(const CBuilder&) = delete;
    virtual ~CBuilder() = default;

    // Computes the whole layout. Throws when the tree cannot be laid out (a file that vanished, a volume
    // too large) or when this kind of volume cannot be written here.
    virtual void PrepareToBuild(CProgressIndicator* progress) = 0;
    // The volume's exact sector count after PrepareToBuild; before it, an estimate of the current tree.
    virtual int64_t GetNumSectors() = 0;
    virtual int32_t GetSectorSize() const { return kSectorSize; }
    // Streams sectors [first, first + count) in order, laying the volume out first if that was never
    // done; a volume changed since its layout is refused (kErrParam) until it is laid out again. A source
    // that has become shorter or unreadable throws instead of delivering made-up data. Progress is told the
    // sectors done.
    virtual void BuildSectors(CSectorSink& sink, int64_t first, int64_t count,
                              CProgressIndicator* progress) = 0;
    // The whole volume.
    void Build(CSectorSink& sink, CProgressIndicator* progress)
    {
        BuildSectors(sink, 0, GetNumSectors(), progress);
    }
    // Releases what building held (open files, generated structures).
    virtual void DoneBuilding() {}
};
