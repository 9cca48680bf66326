// A TXT record from another computer: parsing either fails cleanly or gives entries that a record
// written from them gives back.
#include "core/LException.h"
#include "core/threads/CDNSSDParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TCFString record(QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size)));
    CDNSSDParser parsed;
    try {
        parsed = CDNSSDParser(record);
    } catch (const LException&) {
        return 0;
    }
    TCFString written;
    try {
        written = parsed.Format();
    } catch (const LException&) {
        return 0;  // an entry too long to write again
    }
    const CDNSSDParser again(written);
    int32_t kept = 0;
    for (int32_t i = 0; i < parsed.GetCount(); ++i) {
        const CDNSSDParser::Tuple tuple = parsed.GetTuple(i);
        if (tuple.Key().IsEmpty())
            continue;
        const CDNSSDParser::Tuple back = again.GetTuple(kept++);
        if (!(back.Key() == tuple.Key()) || !(back.Value() == tuple.Value()))
            std::abort();
    }
    if (kept != again.GetCount())
        std::abort();
    return 0;
}
