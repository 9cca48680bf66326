/*
 * Converts ISO settings to and from a fixed-size binary record, in either file or host byte order.
 * Decode and Encode are templates over the reader or writer, so one field sequence serves both
 * byte orders, and the two must list the fields in the same order and widths. File order is
 * big-endian; the other order follows the host. FlipISOConfiguration converts a whole record in
 * place between the two, using fixed offsets that must change together with that sequence.
 */
#include "builders/ISOConfiguration.h"

#include "platform/ByteStream.h"

#include <bit>

namespace {

constexpr size_t kSessionNameOffset = 436;

bool HostIsBigEndian()
{
    return std::endian::native == std::endian::big;
}

template <class Reader>
int32_t Decode(Reader r, tISOSettings& out)
{
    // The left operand of || is evaluated first, so the signature is read before the version, as
    // the record stores them.
    if (r.U32() != kISOConfigurationSignature || r.U16() != kISOConfigurationVersion)
        return kErrParam;
    // Filled separately and copied to `out` only at the end, so a rejected record leaves the
    // caller's settings unchanged.
    tISOSettings s;
    s.naming = r.U8();
    s.discType = r.U8();
    s.language = r.U8();
    s.appendVersionNumbers = r.U8() != 0;
    s.appleExtensions = r.U8() != 0;
    s.posixExtensions = r.U8() != 0;
    s.resolveAliasOption = r.U8();
    s.ignoreExistingSessions = r.U8() != 0;
    s.fileSystemType = r.U8();
    r.Skip(1);
    s.reservedFlags = r.U32();
    auto text = [&](auto& field) {
        const auto bytes = r.Bytes(field.size());
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(field.data()));
    };
    text(s.systemIdentifier);
    text(s.volumeSetIdentifier);
    text(s.publisherIdentifier);
    text(s.dataPreparerIdentifier);
    const uint16_t length = r.U16();
    // The length must be checked before it is used with `units`, which holds only
    // kISOSessionNameLength elements.
    if (s.naming > 3 || s.fileSystemType > 4 || length > kISOSessionNameLength)
        return kErrParam;
    UniChar units[kISOSessionNameLength] = {};
    // The name field has a fixed width, so every unit is read even when the name is shorter;
    // `length` decides how many count.
    for (int i = 0; i < kISOSessionNameLength; ++i)
        units[i] = r.U16();
    s.sessionName = TCFString(units, length);
    out = s;
    return kNoErr;
}

template <class Writer>
void Encode(const tISOSettings& s, Writer w)
{
    w.U32(kISOConfigurationSignature);
    w.U16(kISOConfigurationVersion);
    w.U8(s.naming);
    w.U8(s.discType);
    w.U8(s.language);
    w.U8(s.appendVersionNumbers);
    w.U8(s.appleExtensions);
    w.U8(s.posixExtensions);
    w.U8(s.resolveAliasOption);
    w.U8(s.ignoreExistingSessions);
    w.U8(s.fileSystemType);
    w.U8(0);
    w.U32(s.reservedFlags);
    auto text = [&](const auto& field) {
        w.Bytes({reinterpret_cast<const uint8_t*>(field.data()), field.size()});
    };
    text(s.systemIdentifier);
    text(s.volumeSetIdentifier);
    text(s.publisherIdentifier);
    text(s.dataPreparerIdentifier);
    UniChar units[kISOSessionNameLength] = {};
    // Longer names are cut to the field's width, so the stored length always passes the check in
    // Decode.
    const int32_t length = std::min(s.sessionName.Length(), kISOSessionNameLength);
    s.sessionName.Substring(0, length).Unicode(length, units);
    w.U16(static_cast<uint16_t>(length));
    for (UniChar unit : units)
        w.U16(unit);
    w.U16(0);
}

bool ReadsBigEndian(tConfigurationOrder order)
{
    return order == tConfigurationOrder::kFile || HostIsBigEndian();
}

}  // namespace

int32_t DecodeISOConfiguration(std::span<const uint8_t> bytes, tConfigurationOrder order, tISOSettings& out)
{
    if (bytes.size() < kISOBuilderConfigurationSize)
        return kErrParam;
    // A larger buffer is accepted, but only the record at its start is read.
    bytes = bytes.first(kISOBuilderConfigurationSize);
    if (ReadsBigEndian(order))
        return Decode(platform::BigEndianReader(bytes), out);
    return Decode(platform::LittleEndianReader(bytes), out);
}

void EncodeISOConfiguration(const tISOSettings& settings, tConfigurationOrder order,
                            tISOBuilderConfiguration& out)
{
    out = tISOBuilderConfiguration();
    if (ReadsBigEndian(order))
        Encode(settings, platform::BigEndianWriter(std::span<uint8_t>(out.bytes)));
    else
        Encode(settings, platform::LittleEndianWriter(std::span<uint8_t>(out.bytes)));
}

// Swapping bytes twice restores them, so the same code serves both directions and the direction
// argument is not needed.
int32_t FlipISOConfiguration(int16_t /*id*/, std::span<uint8_t> bytes, platform::FlipDirection /*direction*/)
{
    // On a big-endian host the file and host orders agree, so there is nothing to swap.
    if (HostIsBigEndian())
        return kNoErr;
    if (bytes.size() < kISOBuilderConfigurationSize)
        return kErrParam;
    platform::SwapField<uint32_t>(bytes, 0);
    platform::SwapField<uint16_t>(bytes, 4);
    // The signature takes bytes 0 to 3, the version 4 and 5, then ten single bytes run from 6 to
    // 15, which puts the reserved flags at 16. Single bytes and the text identifiers have no byte
    // order and are left alone.
    platform::SwapField<uint32_t>(bytes, 16);
    // From this offset to the end the record is handled as 16-bit words, taking in the name's
    // length as well as its units.
    for (size_t at = kSessionNameOffset; at < kISOBuilderConfigurationSize; at += 2)
        platform::SwapField<uint16_t>(bytes, at);
    return kNoErr;
}

void InstallISOConfigurationFlipper()
{
    // Registers the function through a hook; until this runs, this code has not supplied a
    // flipper.
    SetISOConfigurationFlipper(&FlipISOConfiguration);
}
