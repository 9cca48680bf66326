// Any bytes taken as an ATSC multiple string structure: every count ends where the bytes do, no text is
// read from outside them, and a text never holds more characters than its segment has bytes.
#include "media/streams/ts/ATSC_Multiple_String_Structure.h"

#include "support/FuzzRequire.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t length = uint8_t(std::min<size_t>(size, 255));
    const ATSC_Multiple_String_Structure structure(length, data);
    FuzzRequire(structure.strings.size() <= length);
    size_t segments = 0;
    for (const ATSC_String_Structure& string : structure.strings) {
        segments += string.segments.size();
        for (const ATSC_String& segment : string.segments)
            FuzzRequire(segment.text.Length() <= length);
    }
    FuzzRequire(segments <= length);

    // The same bytes as a run of strings read one after another, as a table would.
    BitIO reader = BitIO::ForReading({data, size});
    for (int round = 0; round < 64 && reader.GetBytesAvailable() > 0; ++round) {
        const int64_t before = reader.GetBytePosition();
        const ATSC_String_Structure string(reader);
        FuzzRequire(reader.GetBytePosition() > before);
    }
    return 0;
}
