// Names read from disc folders and the patterns they are matched against: the two wildcard matchers,
// the wide and narrow conversions and the path strings.
#include "dvdengine/FileLayer.h"
#include "dvdengine/Strings.h"

#include <cstdlib>
#include <string>

using namespace dvdengine;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first NUL parts name from pattern: "ab\0c*" gives "ab" and "c*". Without one the whole
    // input is the name and the pattern is "*".
    const size_t split = input.find('\0');
    const std::string name = input.substr(0, split);
    const std::string pattern = split == std::string::npos ? std::string("*") : input.substr(split + 1);

    // Any answer is accepted for an arbitrary pair; only the matches below have a known result.
    IsLike(name, pattern);
    LRMatch(pattern.c_str(), name.c_str());
    IsDvdFileName(name.c_str());
    // The name may itself hold wildcard characters, and must still match when it serves as its own
    // pattern.
    Check(IsLike(name, name) && IsLike(name, "*"));
    Check(LRMatch(name.c_str(), name.c_str()) && LRMatch("*", name.c_str()));

    // Both conversions are expected to cut at kConversionLimit, so longer names are compared by
    // their prefix.
    const std::string prefix = name.substr(0, kConversionLimit);
    Check(CString(_bstr_t(name.c_str())) == prefix);
    Check(CString(WideFromNarrow(name.c_str()).c_str()) == prefix);

    _DVDVR_BString path(name.c_str());
    Check(path.nameOnly().find('/') == std::string::npos || name.size() > 100000);
    path.change(CString(pattern), CString("x"));
    path.asInt();
    _DVDVR_BString joined;
    joined.set(CString(name), CString(pattern));
    // The joined path must hold a slash even if neither part has one or both are empty.
    Check(joined.find('/') != std::string::npos);
    CString trimmed(name);
    trimmed.TrimLeft(pattern.c_str()).TrimRight(pattern.c_str());
    Check(trimmed.size() <= name.size());
    return 0;
}
