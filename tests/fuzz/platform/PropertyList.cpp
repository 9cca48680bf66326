#include "platform/Plist.h"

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
    if (a.Kind() != b.Kind())
        return false;
    switch (a.Kind()) {
    case PlistKind::kDictionary: {
        if (a.Dictionary()->size() != b.Dictionary()->size())
            return false;
        for (const auto& [key, member] : *a.Dictionary())
            if (const PlistValue* other = b.Find(key); !other || !Same(member, *other))
                return false;
        return true;
    }
    case PlistKind::kArray: {
        if (a.Array()->size() != b.Array()->size())
            return false;
        for (size_t i = 0; i < a.Array()->size(); ++i)
            if (!Same((*a.Array())[i], (*b.Array())[i]))
                return false;
        return true;
    }
    case PlistKind::kReal: return *a.Real() == *b.Real() || (std::isnan(*a.Real()) && std::isnan(*b.Real()));
    case PlistKind::kDate: return std::fabs(a.Date()->seconds - b.Date()->seconds) < 3e-6;
    default: return a == b;
    }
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
