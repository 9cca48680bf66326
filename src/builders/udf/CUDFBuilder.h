#pragma once

#include <cstdint>

// A volume readable both as UDF 1.02 and as ISO 9660 with Joliet: the two file systems' directories
// point at the same file extents, so the data is recorded once. With the DVD-Video layout on, a VIDEO_TS
// folder at the root is laid out first, each of its files at the sector its IFOs declare.
//
// The layout is fixed by PrepareToBuild; the exact sector count is known then, before the first sector
// is produced, and the sectors stream in order with memory bounded by one file's piece at a time.
class CUDFBuilder {
public:
    // The answer of GetTargetFileSystem() for this kind of builder (0 ISO, 1 HFS, 2 UDF).
    static constexpr int32_t kTargetFileSystemUDF = 2;

    CUDFBuilder();
    CUDFBuilder(const CUDFBuilder&) = delete;
    CUDFBuilder& operator=(const CUDFBuilder&) = delete;
    virtual ~CUDFBuilder();

    int32_t GetTargetFileSystem() const { return kTargetFileSystemUDF; }

    // Lay out the VIDEO_TS folder at the root for DVD-Video players. A volume without one is laid out as
    // plain data.
    void SetIsDVDFromVideoTS(bool isDVD) { fIsDVDFromVideoTS = isDVD; }
    bool GetIsDVDFromVideoTS() const { return fIsDVDFromVideoTS; }

    // The sectors layer 0 of the medium holds, as the recorder reports them; 0 (the default) for a
    // single-layer medium. A DVD-Video volume larger than this gets a layer break.
    void SetLayer0Capacity(int64_t sectors) { fLayer0Capacity = sectors; }
    int64_t GetLayer0Capacity() const { return fLayer0Capacity; }

    // The volume sector where layer 1 begins, chosen by PrepareToBuild for a volume larger than the
    // layer-0 capacity (a cell start aligned to 16 sectors); 0 when the volume needs no break.
    int64_t GetLayerBreak() const { return fLayerBreak; }

private:
    bool fIsDVDFromVideoTS = false;
    int64_t fLayer0Capacity = 0;
    int64_t fLayerBreak = 0;
};
