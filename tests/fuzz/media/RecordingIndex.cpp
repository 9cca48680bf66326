// A recording's index side file from outside: loading, cleaning, marking and every lookup stay inside
// the records, and the counts follow from the file's length.
#include "media/streams/recordings/MPEGStreamInfo.h"

#include "core/LException.h"
#include "support/FuzzRequire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MPEGStreamInfo index;
    try {
        index.LoadFromBytes({data, size});
    } catch (const LException&) {
        return 0;
    }
    FuzzRequire(index.Count() <= int32_t(size / MPEGInfoPacket::kSize));
    (void)index.IsValid();
    (void)index.BitRate();
    (void)index.GetDuration90000();
    MPEGInfoPacket record;
    for (int64_t time : {int64_t(-1), int64_t(0), int64_t(90000), int64_t(1) << 40}) {
        const int32_t marked = index.FindGOPPacket(record, true, Int64(time));
        const int32_t any = index.FindGOPPacket(record, false, Int64(time));
        FuzzRequire(marked >= -1 && marked < index.Count() && any >= -1 && any < index.Count());
        (void)index.FindGOPStart(time, true);
    }
    for (int32_t start = -1; start <= index.Count(); start += 7)
        FuzzRequire(index.FindGOPPacket(record, false, start, 3) < index.Count());
    index.RecalcDuration();
    auto copy = index.CreateCopy();
    FuzzRequire(copy->Count() == index.Count());
    return 0;
}
