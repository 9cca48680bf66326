#pragma once

#include "audio/items/CSimpleSoundItem.h"

// A whole Sound Designer II file as a sound item's source: big-endian samples in the data fork, their
// format, regions and markers in its resources.
class CSd2FileItem : public CSimpleSoundItem {
public:
    // Resources that cannot be read, or a sample size other than 1 to 4 bytes: -208.
    explicit CSd2FileItem(const TFSSpec& file);
    CSd2FileItem(const CSd2FileItem& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CSd2FileItem(*this)); }

    // The sample type of samples of that many bytes; -208 for sizes other than 1 to 4.
    static CSampleType SampleTypeForSize(int32_t sampleSize);
    // The markers of kinds 1 and 2 of a Sound Designer II file at start <= p < end, counted from start.
    static std::vector<QelMarkerRec> MarkersWithin(const TFSSpec& file, uint32_t start, uint32_t end);

    static constexpr int32_t kErrRegionGone = 2128;

protected:
    CSd2FileItem(const Kind& kind, const TFSSpec& file, int32_t index)
        : CSimpleSoundItem(kind, nullptr, file, index)
    {
    }
    SoundFileLayout ReadLayout(bool update) override;
};

// One region of a Sound Designer II file, by its id in the file's region list.
class CSd2Region : public CSd2FileItem {
public:
    // No region of that id: the user is told (message 16 of list 602), then 1.
    CSd2Region(const TFSSpec& file, int32_t regionID);
    CSd2Region(const CSd2Region& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CSd2Region(*this)); }

protected:
    // A region gone from the changed file: 2128.
    SoundFileLayout ReadLayout(bool update) override;
};
