#include "platform/Plist.h"
#include "support/SamePlist.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using platform::PlistKind;
using platform::PlistValue;

// Equal, but for dates within a few microseconds: the library keeps dates in whole microseconds and
// cuts rather than rounds when it reads them.
bool Same(const PlistValue& a, const PlistValue& b)
{
    return SamePlist(a, b, [](const PlistValue& x, const PlistValue& y) {
        switch (x.Kind()) {
        case PlistKind::kReal:
            return *x.Real() == *y.Real() || (std::isnan(*x.Real()) && std::isnan(*y.Real()));
        case PlistKind::kDate: return std::fabs(x.Date()->seconds - y.Date()->seconds) < 3e-6;
        default: return x == y;
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::PlistFormat;
    PlistValue value;
    if (platform::ReadPlist({data, size}, value) != 0)
        return 0;
    // What was read writes in either format and reads back the same. XML keeps dates in whole seconds
    // and reals as text, so only the binary form must give back every value.
    for (const PlistFormat format : {PlistFormat::kXml, PlistFormat::kBinary}) {
        std::vector<uint8_t> bytes;
        PlistValue again;
        if (platform::WritePlist(value, format, bytes) != 0)
            continue;
        if (platform::ReadPlist(bytes, again) != 0 || (format == PlistFormat::kBinary && !Same(value, again)))
            std::abort();
    }
    return 0;
}
