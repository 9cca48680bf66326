/*
 * Holds the tables of sample sizes and names, both indexed by format id, and writes silence in a
 * given format. GetSize and GetName check IsKnown before they index, and silence goes through
 * VisitSampleTraits, which turns the id into a traits class.
 */
#include "audio/pipeline/CSampleType.h"

#include "audio/pipeline/SampleTraits.h"

#include <cstring>
#include <type_traits>

// Ids 13 to 24 repeat the sizes of 1 to 12: id 4, the wide 24-bit format, takes 4 bytes, and so
// does id 16.
const int32_t CSampleType::sSizes[kLastType + 1] = {0, 1, 2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4,
                                                    1, 2, 3, 4, 4, 4, 8, 1, 2, 3, 4, 4};

const char* CSampleType::GetName() const
{
    // The order must follow the Type ids. Too few names would still compile and leave null
    // pointers at the end.
    static const char* const kNames[kLastType + 1] = {"unknown",
                                                      "8 bit",
                                                      "16 bit",
                                                      "24 bit",
                                                      "24 bit (wide)",
                                                      "32 bit",
                                                      "32 bit FP",
                                                      "64 bit FP",
                                                      "8 bit unsigned",
                                                      "16 bit unsigned",
                                                      "24 bit unsigned",
                                                      "24 bit unsigned (wide)",
                                                      "32 bit unsigned",
                                                      "8 bit swapped",
                                                      "16 bit swapped",
                                                      "24 bit swapped",
                                                      "24 bit (wide) swapped",
                                                      "32 bit swapped",
                                                      "32 bit FP swapped",
                                                      "64 bit FP swapped",
                                                      "8 bit unsigned swapped",
                                                      "16 bit unsigned swapped",
                                                      "24 bit unsigned swapped",
                                                      "24 bit unsigned (wide) swapped",
                                                      "32 bit unsigned swapped"};
    return IsKnown() ? kNames[type] : kNames[0];
}

void CSampleType::FillWithSilence(void* buffer, int64_t samples) const
{
    VisitSampleTraits(*this, [&](auto* traits) {
        using Traits = std::remove_pointer_t<decltype(traits)>;
        using Storage = typename Traits::StorageType;
        // Converted once, then copied: the bytes that stand for zero depend on the format.
        const Storage zero = Traits::FromDouble(0.0);
        auto* out = static_cast<Storage*>(buffer);
        // The count is of samples, so 100 frames of 2 channels need 200. memcpy asks for no
        // alignment of its target, and a count of 0 or less writes nothing.
        for (int64_t i = 0; i < samples; ++i)
            std::memcpy(out + i, &zero, sizeof zero);
    });
}
