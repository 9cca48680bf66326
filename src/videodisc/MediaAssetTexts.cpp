/*
 * Makes count and time texts from string templates, and recognizes a count text by reading its
 * number, choosing the template that number would have used and comparing the rest.
 */
#include "videodisc/MediaAssetTexts.h"

#include "core/types/UTimeConversion.h"

#include <exception>
#include <limits>

namespace MediaAssetTexts {

TCFString Text(int16_t index)
{
    try {
        return TCFString::Res(kStringList, index);
    } catch (const std::exception&) {
        return {};
    }
}

TCFString CountText(int16_t oneIndex, int16_t manyIndex, int32_t count)
{
    return Text(count == 1 ? oneIndex : manyIndex).PlugParams(TCFString::CFPrintf("%d", count));
}

bool IsCountText(const TCFString& text, int16_t oneIndex, int16_t manyIndex)
{
    // For "12 items" the scan stops at 2, on the space; the 12 selects the plural form, and
    // "items" is compared with what follows "^0 ".
    int32_t digits = 0;
    while (digits < text.Length() && text.CharacterAt(digits) >= '0' && text.CharacterAt(digits) <= '9')
        ++digits;
    if (digits == 0 || digits >= text.Length() || text.CharacterAt(digits) != ' ')
        return false;
    bool complete = false;
    const int64_t count = text.Substring(0, digits).ToLongLong(10, &complete);
    // The template starts with "^0 "; what follows it must be what follows the number.
    const TCFString form = Text(count == 1 ? oneIndex : manyIndex);
    // A missing template reads as empty, so the length is checked before three characters are
    // skipped.
    if (!complete || form.Length() < 3)
        return false;
    return text.Substring(digits + 1, text.Length() - digits - 1) == form.Substring(3, form.Length() - 3);
}

TCFString TimeText(int64_t seconds)
{
    // Hours must fit in eight bits, so 921599 seconds (255:59:59) is the last time shown. 7384
    // seconds splits into 2 hours, 3 minutes and 4 seconds.
    if (seconds < 0 || seconds / 3600 > std::numeric_limits<uint8_t>::max())
        return {};
    HMSF time;
    time.hours = uint8_t(seconds / 3600);
    time.minutes = uint8_t(seconds / 60 % 60);
    time.seconds = uint8_t(seconds % 60);
    return UTimeConversion::HMSFToString(time, true, false);
}

}  // namespace MediaAssetTexts
