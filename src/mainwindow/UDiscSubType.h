#pragma once

#include "core/types/TCFString.h"

#include <array>
#include <cstdint>
#include <span>

// What the formats drawer offers: each subtype is one entry of one tab, makes one disc type, needs a
// kind of medium and may have an options view.
struct tDiscSubtypeMapping {
    int32_t subtype = 0;
    int32_t discType = 0;
    int32_t mediaRequirement = 0;
    int32_t tab = 0;
    int32_t indexInTab = 0;
    const char* optionsViewName = "";
};

struct UDiscSubType {
    static constexpr int32_t kNumSubtypes = 40;
    static constexpr int16_t kTabNamesID = 8146;
    static constexpr int16_t kSubtypeNamesID = 8147;
    // Media requirements.
    static constexpr int32_t kAnyMedium = 0;
    static constexpr int32_t kCD = 1;
    static constexpr int32_t kDVD = 2;
    static constexpr int32_t kCDUnlessSingleMode1 = 3;

    // The table's rows, without its end row.
    static std::span<const tDiscSubtypeMapping> Mappings();

    // Once at start-up, before any other call.
    static void Initialize();
    static int32_t DefaultDiscSubType(int32_t discType);
    static int32_t TabFromDiscType(int32_t discType);
    static int32_t GetSubtypeFromIndexInTab(int32_t tab, int32_t index);
    // n counts from 1.
    static int32_t NthSubtype(int32_t n, int32_t tab);
    static int32_t CountSubtypes(int32_t tab);
    // A subtype outside 0 ... 39 fails with -50; one without a row answers for the first row.
    static int32_t DiscTypeFromDiscSubtype(int32_t subtype);
    static int32_t GetMediaRequirement(int32_t subtype);
    static int32_t TabFromDiscSubType(int32_t subtype);
    static int32_t IndexInTabFromDiscSubType(int32_t subtype);
    static const char* GetOptionsViewName(int32_t subtype);
    static TCFString GetFormatsTabName(int32_t tab);
    // Empty for a subtype outside 0 ... 39.
    static TCFString GetSubtypeName(int32_t subtype);
    static bool IsLegacySubtype(int32_t subtype, int32_t* replacement);
    static bool SubtypeSupportsSpanning(int32_t subtype);

private:
    static const tDiscSubtypeMapping& Row(int32_t subtype);
};
