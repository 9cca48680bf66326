// The first sectors of a disk written into a compressed image, whose partition map (or the volume that
// stands without one) becomes the image's partition list. Whatever they hold, the list counts only
// entries it has room for, each a partition entry, in rising order of first block, and a request in a
// partition is cut to lie inside it.
#include "images/compressed/CCompressedFile.h"

#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "support/FuzzRequire.h"

namespace {

constexpr size_t kListHeader = 512;
constexpr size_t kListEntries = 520;
constexpr size_t kEntrySize = 512;
constexpr uint16_t kPartitionSignature = 0x504D;  // 'PM'

uint32_t At(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    platform::BigEndianReader in(bytes.subspan(offset, width));
    return width == 2 ? in.U16() : in.U32();
}

// Reaches the list maker of an image being written.
class ListMaker : public CCompressedFile {
public:
    ListMaker() : CCompressedFile(TFSSpec(), kFormatZlib) {}
    using CCompressedFile::GetMaxRequestInPartition;
    using CCompressedFile::MakeUDIFPartitionList;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ListMaker maker;
    if (maker.MakeUDIFPartitionList({data, size}) != kNoErr)
        return 0;
    const std::vector<uint8_t>& list = maker.PartitionList();
    FuzzRequire(list.size() >= kListEntries);
    const size_t count = At(list, kListHeader + 6, 2);
    FuzzRequire(kListEntries + kEntrySize * count <= list.size());
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kListEntries + kEntrySize * i;
        FuzzRequire(At(list, entry, 2) == kPartitionSignature);
        const uint32_t first = At(list, entry + 8, 4);
        FuzzRequire(i == 0 || first >= previous);
        previous = first;
    }
    for (int64_t sector : {int64_t{0}, int64_t{1}, int64_t{63}, int64_t{previous}, int64_t{previous} + 1}) {
        int64_t wanted = 64;
        const int32_t partition = maker.GetMaxRequestInPartition(sector, wanted);
        FuzzRequire(partition >= 0 && size_t(partition) <= count);
        FuzzRequire(wanted >= 1 && wanted <= 64);
    }
    return 0;
}
