#pragma once

#include "builders/CISOBuilder.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace UDF {
class Volume;
struct Node;
}  // namespace UDF

// A volume readable both as UDF 1.02 and as ISO 9660 with Joliet: the two file systems' directories
// point at the same file extents, so the data is recorded once. With the DVD-Video layout on, a VIDEO_TS
// folder at the root is laid out first, each of its files at the sector its IFOs declare.
//
// The layout is fixed by PrepareToBuild; the exact sector count is known then, before the first sector
// is produced, and the sectors stream in order with memory bounded by one file's piece at a time.
class CUDFBuilder : public CISOBuilder {
public:
    // The answer of GetTargetFileSystem() for this kind of builder (0 ISO, 1 HFS, 2 UDF).
    static constexpr uint8_t kTargetFileSystemUDF = 2;

    CUDFBuilder();
    ~CUDFBuilder() override;

    uint8_t GetTargetFileSystem() const override { return kTargetFileSystemUDF; }

    // Lay out the VIDEO_TS folder at the root for DVD-Video players (SetIsDVDFromVideoTS of the base).
    // PrepareToBuild then fails with -50 when the folder is missing or its IFOs do not match its files.

    // The sectors layer 0 of the medium holds, as the recorder reports them; 0 (the default) for a
    // single-layer medium. A DVD-Video volume larger than this gets a layer break.
    void SetLayer0Capacity(int64_t sectors);
    int64_t GetLayer0Capacity() const { return fLayer0Capacity; }

    // Lays out both file systems, and for a DVD-Video volume larger than layer 0 chooses the layer break
    // and clears the seamless-playback flag of the cell there in the volume's IFO and BUP (the source
    // files are never written). The break is the start of a cell in the second half of the volume and
    // of an ECC block (16 sectors); when no such cell lies within layer 0, the VIDEO_TS folder is moved
    // by up to 15 zero sectors so that the nearest cell starts a block. No cell that can start layer 1
    // fails with kErrNoLayerBreak; a file that UDF cannot describe (an extent in another track, Form 2
    // sectors) fails with -50.
    void PrepareToBuild(CProgressIndicator* progress) override;
    // The volume sector where layer 1 begins, chosen by PrepareToBuild; 0 when the volume needs no break.
    int64_t GetLayerBreak() override { return fLayerBreak; }
    // Exact once prepared; before, the ISO 9660 estimate plus the UDF structures of the tree.
    int64_t GetNumSectors() override;
    // Streams the ISO 9660 volume with the UDF structures made sector by sector as they pass.
    void BuildSectors(CSectorSink& sink, int64_t first, int64_t count, CProgressIndicator* progress) override;

protected:
    void ReserveDescriptorSectors() override;
    void ReserveAfterFiles() override;
    void WriteReservedSectors() override;

private:
    class UDFSink;
    static constexpr int64_t kECCBlockSectors = 16;

    void LayOut(int64_t paddingBeforeVideoTS, CProgressIndicator* progress);
    void ApplyDVDVideoLayout(int64_t paddingBeforeVideoTS);
    void BuildUDFTree();
    void AddUDFChildren(UDF::Node& target, CISODir* dir);
    // Chooses and patches the break and answers 0, or answers the zero sectors to put before VIDEO_TS
    // so that a cell can start layer 1.
    int64_t ChooseLayerBreak();
    void RestorePatchedFiles();

    std::unique_ptr<UDF::Volume> fVolume;
    std::vector<std::pair<UDF::Node*, CISONode*>> fFiles;  // the UDF file of each file node
    int64_t fLayer0Capacity = 0;
    int64_t fLayerBreak = 0;
    int64_t fEndAnchorSector = 0;
    // The information files as they were before the layer-break patch, by name in VIDEO_TS.
    std::vector<std::pair<TCFString, std::vector<uint8_t>>> fPatchedFiles;
};
