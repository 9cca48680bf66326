#pragma once

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/TCFString.h"
#include "disc/CVeskoSaver.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <span>
#include <string>
#include <vector>

// The fields of the project file's records: big-endian, texts as a 16-bit length and UTF-8 bytes.
namespace disc_records {

using In = platform::Reader<platform::ByteOrder::kBigEndian>;
using Out = platform::Writer<platform::ByteOrder::kBigEndian>;

inline void WriteText(Out& out, const TCFString& text)
{
    const std::string bytes = text.UTF8();
    if (bytes.size() > 0xFFFF)
        LException::Throw(kErrParam);
    out.U16(static_cast<uint16_t>(bytes.size()));
    out.Bytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

inline TCFString ReadText(In& in)
{
    const uint16_t length = in.U16();
    const auto bytes = in.Bytes(length);
    return TCFString(std::string(bytes.begin(), bytes.end()), kCFStringEncodingUTF8);
}

// Runs a parse of stored bytes; whatever goes wrong in it (a short record, a field out of range) is the
// project's damage, reported as one error.
template <class Parse>
void ParseRecord(std::span<const uint8_t> bytes, Parse parse)
{
    try {
        In in(bytes);
        parse(in);
    } catch (...) {
        LogCaught();
        LException::Throw(kErrProjectDamaged);
    }
}

// Writes one record of the project file: `write` gets the writer of its fields.
template <class Write>
void SaveRecord(CVeskoSaver& saver, platform::ResType type, int16_t id, Write write)
{
    std::vector<uint8_t> bytes;
    Out out(bytes);
    write(out);
    saver.SaveConfiguration(type, id, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Fails the parse when a stored value is out of range.
inline void Check(bool valid)
{
    if (!valid)
        LException::Throw(kErrProjectDamaged);
}

}  // namespace disc_records
