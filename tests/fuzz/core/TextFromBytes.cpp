// Text read from discs, files and peers: every encoding's decoder, then the operations that names and
// times taken from such text go through.
#include "core/types/Formatting.h"
#include "core/types/PStrings.h"
#include "core/types/TCFString.h"
#include "core/types/UTimeConversion.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborts rather than throws, so that the fuzzer records the input as a crash.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Runs one decoded text through the operations; results cast to void are exercised but not judged.
void Exercise(const TCFString& text)
{
    const std::string name = text.HFSName(31).UTF8();
    // The name has to work as a single path component: no slash, and neither of the two directory
    // names.
    Check(name.size() <= 255 && name.find('/') == std::string::npos && name != "." && name != "..");
    Check(text.HFSName().UTF8Length() <= 255);
    // One byte more than the limit of 32 leaves room for the terminator that strlen looks for.
    char buffer[33];
    text.UTF8(32, buffer);
    Check(std::strlen(buffer) <= 32);
    text.CString(32, buffer);
    Check(std::strlen(buffer) <= 32);
    // A length byte and up to 255 characters fill this exactly.
    unsigned char pascal[256];
    text.PString(pascal, 255);
    (void)text.FinderCompareTo(text.Lowercase(), true);
    Check(text.FinderCompareTo(text) == 0);
    (void)text.PlugParams(text, "^1", text, "");
    (void)text.Suffix().Length();
    HMSF time;
    UTimeConversion::StringToHMSF(text, time);
    (void)VersionStrToNum(text.UTF8().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes go through every decoder, whether or not they are well formed in that
    // encoding.
    for (const CFStringEncoding encoding :
         {kCFStringEncodingUTF8, kCFStringEncodingMacRoman, kCFStringEncodingASCII, kCFStringEncodingUnicode,
          kCFStringEncodingUTF16BE}) {
        Exercise(TCFString::WithBytes(data, int64_t(size), encoding, true));
    }
    Str255 pascal = {};
    // The length has to fit in one byte: 300 bytes of input are cut to 255, which with the length
    // byte fills the Str255.
    pascal[0] = static_cast<unsigned char>(std::min<size_t>(size, 255));
    std::memcpy(pascal + 1, data, pascal[0]);
    // One buffer serves as four of the arguments, so the call is tried with its strings
    // overlapping.
    PPlugParams(pascal, pascal, nullptr, pascal, pascal);
    Check(TCFString(pascal).UTF8Length() <= 255 || TCFString(pascal).IsEmpty());
    return 0;
}
