// Any bytes taken as a section of every table the factory knows, and as a descriptor loop whose
// descriptors are decoded by every typed class: nothing reads outside the bytes, every loop ends, and no
// table holds more entries than its bytes can carry.
#include "media/streams/ts/TSSection.h"
#include "media/streams/ts/TSSectionDescriptors.h"
#include "media/streams/ts/TSSectionKRT.h"
#include "media/streams/ts/TSSectionPAT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/ts/TSSectionSDT.h"

#include "support/FuzzRequire.h"

#include <vector>

namespace {

// The first byte of a section is its table id, so writing each of these there sends the same
// remaining bytes through another table's decoding.
constexpr uint8_t kTableIDs[] = {0x00, 0x01, 0x02, 0x03, 0x12, 0x13, 0x40, 0x41, 0x42, 0x46, 0x4A, 0x4E,
                                 0x50, 0x60, 0x70, 0x73, 0x7E, 0x7F, 0xC0, 0xC1, 0xC7, 0xC8, 0xFE};
constexpr uint8_t kTypedTags[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                  0x0F, 0x10, 0x11, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x23, 0x40, 0x41,
                                  0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4D, 0x4E, 0x52, 0x53,
                                  0x54, 0x56, 0x58, 0x5A, 0x5F, 0x66, 0x6A, 0x83, 0xA0, 0xA3};
// Descriptors of a loop that each typed class decodes.
constexpr size_t kDescriptorsTyped = 4;

// Bounds one descriptor list by the input length; it serves the plain loop as well as the lists
// nested in PMT streams and SDT services.
void CheckDescriptors(const TSSectionDescriptorList& list, size_t size)
{
    // A descriptor takes at least a tag byte and a length byte, so 7 bytes can carry no more than
    // 3.
    FuzzRequire(list.size() <= size / 2);
    for (const TSSectionDescriptor& descriptor : list)
        FuzzRequire(descriptor.length <= size);
}

void CheckSection(const TSSection& section, size_t size)
{
    FuzzRequire(section.GetByteCount() == int64_t(size));
    FuzzRequire(section.Clone()->GetSortKey() == section.GetSortKey());
    // The result is ignored because arbitrary bytes rarely carry a matching CRC; only the reading
    // matters here.
    section.CRCChecks();
    // A PAT entry is 4 bytes, a program number and a PID.
    if (const auto* pat = dynamic_cast<const TSSectionPAT*>(&section))
        FuzzRequire(pat->programs.size() <= size / 4);
    if (const auto* pmt = dynamic_cast<const TSSectionPMT*>(&section)) {
        // A PMT stream has 5 fixed bytes before its descriptors, so 12 bytes bound the list at 2.
        FuzzRequire(pmt->streams.size() <= size / 5);
        CheckDescriptors(pmt->descriptors, size);
        for (const TSSectionPMT_Stream& stream : pmt->streams)
            CheckDescriptors(stream.descriptors, size);
    }
    if (const auto* sdt = dynamic_cast<const TSSectionSDT*>(&section)) {
        FuzzRequire(sdt->services.size() <= size / 5);
        for (const TSSectionSDT_Service& service : sdt->services)
            CheckDescriptors(service.descriptors, size);
    }
    if (const auto* krt = dynamic_cast<const TSSectionKRT*>(&section))
        FuzzRequire(krt->streams.size() * 8 <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckSection(*TSSection::CreateSection(data, int64_t(size)), size);
    if (size > 0) {
        // The input is const, so a copy takes the table ids; an empty input has no first byte to
        // replace.
        std::vector<uint8_t> bytes(data, data + size);
        for (const uint8_t tableID : kTableIDs) {
            bytes[0] = tableID;
            CheckSection(*TSSection::CreateSection(bytes), size);
        }
    }

    BitIO reader = BitIO::ForReading({data, size});
    TSSectionDescriptorList list;
    TSSection::FillDescriptors(list, reader, int64_t(size));
    // The whole length must be consumed even when the last descriptor is cut short.
    FuzzRequire(reader.GetBytePosition() == int64_t(size));
    CheckDescriptors(list, size);
    for (size_t i = 0; i < list.size() && i < kDescriptorsTyped; ++i) {
        for (const uint8_t tag : kTypedTags) {
            // The payload goes to every class whatever its own tag, so decoders meet lengths that
            // do not suit them; 4 descriptors make at most 184 calls.
            const auto typed = TSSectionDescriptor::CreateDescriptor(tag, list[i].length, list[i].data);
            FuzzRequire(typed->tag == tag && typed->length == list[i].length);
        }
    }

    TCFString text;
    TSSection::GetName(data, text, uint32_t(std::min<size_t>(size, 255)));
    return 0;
}
