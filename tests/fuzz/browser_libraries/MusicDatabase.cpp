// The music library's database, read from whatever its records hold: the reader never reads outside
// them, and every track it keeps names an existing file.
#include "browser/libraries/CITunesDatabase.h"
#include "platform/Files.h"
#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    CITunesDatabase db;
    db.ParseExtendedInfo(bytes);
    for (const ITunesTrackLocator& track : db.Locators())
        FuzzRequire(platform::ItemExists(track.path));
    const std::span<const uint8_t> section = CITunesDatabase::FindSectionDataByType(bytes, 1);
    FuzzRequire(section.empty() ||
                (section.data() >= data && section.data() + section.size() <= data + size));
    if (size >= 348)
        CITunesDatabase::ParseTrackInfo(bytes);
    return 0;
}
