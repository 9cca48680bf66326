/*
 * Decodes the body after the three-byte short header in one forward pass, so the order of the
 * reads is the layout. Version and ID go into the base's fields here, since a short header carries
 * neither.
 */
#include "media/streams/ts/TSSectionATSC_PNM.h"

#include "media/streams/ts/DVBText.h"

TSSectionATSC_PNM::TSSectionATSC_PNM(const void* bytes, int64_t count) : TSSection(bytes, count, false, true)
{
    fReader.SkipBits(3);
    fVersionNumber = uint8_t(fReader.GetBits(5));
    ISO_639_language_code = fReader.GetBits(24);
    fID = uint16_t(fReader.GetBits(16));
    fReader.SkipBits(8);
    sequence = uint8_t(fReader.GetBits(8));
    program_epoch_number = uint8_t(fReader.GetBits(8));
    display_name_when_not_auth = uint8_t(fReader.GetBits(1));
    use_alt_name_in_purchase_history = uint8_t(fReader.GetBits(1));
    use_alt_name_if_not_auth = uint8_t(fReader.GetBits(1));
    display_ratings = uint8_t(fReader.GetBits(1));
    fReader.SkipBits(4);
    program_name = ReadDVBText(fReader);
    alternate_program_name = ReadDVBText(fReader);
    fReader.SkipBits(5);
    const uint32_t packages = fReader.GetBits(3);
    // Three bits allow at most 7 names; the position test ends the list early when the bytes run
    // out.
    for (uint32_t i = 0; i < packages && MoreBefore(GetByteCount()); ++i)
        package_names.push_back(ReadDVBText(fReader));
    // The descriptors run to the CRC_32 at the end of the bytes given.
    FillDescriptors(descriptors, fReader, GetByteCount() - 4 - fReader.GetBytePosition());
}

TSSectionATSC_PNM::~TSSectionATSC_PNM() = default;
