// LPCM samples of any layout, packed and unpacked: whole groups only are converted, nothing outside the
// given bytes is touched, and unpacking gives back what was packed.
#include "media/convert/mpeg/DVDAPack.h"

#include "support/FuzzRequire.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t channels = int32_t(data[0] % 10);  // 0 and 9 convert nothing
    const std::vector<uint8_t> plain(data + 1, data + size);
    const auto count = int32_t(plain.size());
    const bool converts = channels >= 1 && channels <= 8;
    // The packed form of arbitrary bytes unpacks without reading or writing past either buffer.
    std::vector<uint8_t> wide(plain.size() / 5 * 6 + 6);
    DVDAUnpack20(plain.data(), wide.data(), count, channels);
    DVDAUnpack24(plain.data(), wide.data(), count, channels);

    auto packed = plain;
    DVDAPack24(packed.data(), count, channels);
    std::vector<uint8_t> back(plain.size());
    DVDAUnpack24(packed.data(), back.data(), count, channels);
    const size_t whole = converts ? plain.size() / size_t(6 * channels) * size_t(6 * channels) : 0;
    const auto at = [](const std::vector<uint8_t>& v, size_t n) { return v.begin() + std::ptrdiff_t(n); };
    FuzzRequire(std::equal(back.cbegin(), at(back, whole), plain.begin()));
    FuzzRequire(std::equal(at(packed, whole), packed.cend(), at(plain, whole)));

    auto twenty = plain;
    for (size_t i = 2; i < twenty.size(); i += 3)
        twenty[i] &= 0xF0;
    auto packed20 = twenty;
    DVDAPack20(packed20.data(), count, channels);
    const size_t groups = converts ? plain.size() / size_t(6 * channels) : 0;
    DVDAUnpack20(packed20.data(), back.data(), int32_t(groups * size_t(5 * channels)), channels);
    FuzzRequire(std::equal(back.cbegin(), at(back, whole), twenty.begin()));
    return 0;
}
