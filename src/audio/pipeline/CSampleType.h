#pragma once

#include <cstdint>

// One of the 24 sample formats of the sound pipeline: ids 1 to 12 are stored in the processor's byte
// order (little-endian), 13 to 24 are the same formats with their bytes the other way round. 0 is no
// format. The arithmetic of each format is in SampleTraits.h.
class CSampleType {
public:
    enum Type : int32_t {
        kNoType = 0,
        k8Bit = 1,
        k16Bit = 2,
        k24Bit = 3,
        k24BitWide = 4,
        k32Bit = 5,
        kFloat32 = 6,
        kFloat64 = 7,
        kUnsigned8Bit = 8,
        kUnsigned16Bit = 9,
        kUnsigned24Bit = 10,
        kUnsigned24BitWide = 11,
        kUnsigned32Bit = 12,
        kSwapped8Bit = 13,
        kSwapped16Bit = 14,
        kSwapped24Bit = 15,
        kSwapped24BitWide = 16,
        kSwapped32Bit = 17,
        kSwappedFloat32 = 18,
        kSwappedFloat64 = 19,
        kSwappedUnsigned8Bit = 20,
        kSwappedUnsigned16Bit = 21,
        kSwappedUnsigned24Bit = 22,
        kSwappedUnsigned24BitWide = 23,
        kSwappedUnsigned32Bit = 24,
    };
    static constexpr int32_t kLastType = 24;

    constexpr CSampleType(Type type = kNoType) : type(type) {}

    // A static name: "16 bit", "24 bit (wide) swapped"... "unknown" for 0 and ids outside 1 to 24.
    const char* GetName() const;
    // True for ids 1 to 24.
    bool IsKnown() const { return uint32_t(type) - 1 < uint32_t(kLastType); }
    // Bytes of one sample; 0 for no format or an unknown id.
    int32_t GetSize() const { return IsKnown() ? sSizes[type] : 0; }

    // Writes `samples` samples of silence: the format's zero, which is not zero bytes for the unsigned
    // formats (zero bytes there are full negative).
    void FillWithSilence(void* buffer, int64_t samples) const;

    constexpr bool operator==(const CSampleType& other) const { return type == other.type; }

    // Bytes per sample, indexed by id 0 to 24.
    static const int32_t sSizes[kLastType + 1];

    Type type = kNoType;
};

// Whether the processor has the vector unit that some encoders were once tuned for; none here has.
struct UVecUtils {
    static inline bool sAltivecAvailable = false;
};
