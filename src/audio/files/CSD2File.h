#pragma once

#include "audio/files/CStoredSoundFile.h"

#include <optional>
#include <vector>

// Sound Designer II files: the data fork is nothing but big-endian samples; their format, regions and
// markers live in resources. Region 0 is the whole file.
class CSD2File : public CStoredSoundFile {
public:
    explicit CSD2File(const AudioStreamBasicDescription& outputMode) : CStoredSoundFile(outputMode)
    {
        fCompression = 0x74776F73;  // 'twos'
    }
    ~CSD2File() override;

    // The format its resources give.
    struct CoreFormat {
        int16_t channels = 0;
        int16_t sampleSize = 0;  // in bytes
        double sampleRate = 0;
    };
    struct RegionEntry {
        int32_t id = 0;
        uint32_t start = 0;
        uint32_t end = 0;  // just after the last frame
        TCFString name;
    };
    struct MarkerEntry {
        uint16_t kind = 0;  // 1 numbered, 2 named
        int16_t id = 0;
        uint32_t position = 0;
        TCFString name;
    };
    // Opens the file's resources and reads its format; resources that are missing or cannot be read:
    // -208.
    static CoreFormat ReadCoreResources(const TFSSpec& file);
    // The region with that id; none when the file has no such region. A damaged list: -208.
    static std::optional<RegionEntry> FindRegion(const TFSSpec& file, int32_t id);
    // Every marker of the file, as far as its list can be read.
    static std::vector<MarkerEntry> ReadMarkerList(const TFSSpec& file);

    // Never throws: false for a file this reader cannot read for CD audio.
    static bool IsValidSD2File(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize,
                               uint32_t& compression);

    void GetDescription(TCFString& name, TCFString& kind) const override;
    // Markers strictly inside the region and before its last second, relative to its start, sorted.
    int16_t GetMarkers(int16_t kinds, int16_t maxCount, uint32_t* positions) const override;
    void ParseSound() override;

    const TCFString& GetRegionName() const { return fRegionName; }

protected:
    // A marker list laid out as the 'sdML' resource; none when empty.
    void SetMarkerList(std::vector<uint8_t> list)
    {
        fHasMarkers = !list.empty();
        fMarkers = std::move(list);
    }

    int32_t fRegionId = 0;
    TCFString fRegionName;

private:
    friend class CStoredSoundFile;
    std::vector<uint8_t> fMarkers;  // the 'sdML' resource, as stored
    bool fHasMarkers = false;
};

// One region of a Sound Designer II file.
class CSD2Region : public CSD2File {
public:
    CSD2Region(int32_t regionId, const AudioStreamBasicDescription& outputMode) : CSD2File(outputMode)
    {
        fRegionId = regionId;
    }
    void GetDescription(TCFString& name, TCFString& kind) const override;
};
