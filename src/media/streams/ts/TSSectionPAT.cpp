#include "media/streams/ts/TSSectionPAT.h"

TSSectionPAT_Program::TSSectionPAT_Program(BitIO& reader)
{
    program_number = uint16_t(reader.GetBits(16));
    reader.SkipBits(3);
    PID = uint16_t(reader.GetBits(13));
}

TSSectionPAT::TSSectionPAT(const void* bytes, int64_t count) : TSSection(bytes, count, true, true)
{
    const int64_t end = BodyEnd();
    while (MoreBefore(end))
        programs.emplace_back(fReader);
}

TSSectionPAT::~TSSectionPAT() = default;
