// The UDF tree of any bytes: a tree or an error, never a crash; a tree lists only names that are one path
// component, finds each item it lists, and reads within the image or fails with kErrIO.
//
// An image is mostly zeros, and its structure lies in a few blocks far apart, so the input is a sparse
// image: the image's length in blocks (32 bits, little-endian), then records of a block number (32 bits)
// and the block's 2,048 bytes. Blocks of no record read as zeros. A mutation then lands in the structure.
#include "platform/Errors.h"
#include "platform/ImageVolume.h"
#include "support/FuzzRequire.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr int64_t kBlock = 2048;
constexpr uint32_t kMaxBlocks = 1 << 21;

uint32_t LE32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

class SparseImage : public platform::ByteSource {
public:
    SparseImage(const uint8_t* data, size_t size)
    {
        if (size < 4)
            return;
        fBlocks = std::min(LE32(data), kMaxBlocks);
        for (size_t at = 4; at + 4 + kBlock <= size; at += 4 + kBlock)
            fRecords[LE32(data + at)] = data + at + 4;
    }
    int64_t Length() const override { return int64_t(fBlocks) * kBlock; }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        if (offset < 0 || offset > Length() || int64_t(into.size()) > Length() - offset)
            return kErrEndOfFile;
        for (size_t done = 0; done < into.size();) {
            const int64_t at = offset + int64_t(done);
            const uint32_t block = uint32_t(at / kBlock);
            const size_t within = size_t(at % kBlock);
            const size_t count = std::min(into.size() - done, size_t(kBlock) - within);
            const auto record = fRecords.find(block);
            if (record == fRecords.end())
                std::memset(into.data() + done, 0, count);
            else
                std::memcpy(into.data() + done, record->second + within, count);
            done += count;
        }
        return kNoErr;
    }

private:
    uint32_t fBlocks = 0;
    std::map<uint32_t, const uint8_t*> fRecords;
};

void Walk(platform::VolumeTree& tree, const std::string& path, int depth, int& budget)
{
    std::vector<platform::VolumeItem> items;
    const int32_t listed = tree.List(path, items);
    FuzzRequire(listed == kNoErr || listed == kErrIO);
    if (depth > 8)
        return;
    for (const auto& item : items) {
        if (--budget < 0)
            return;
        FuzzRequire(!item.name.empty() && item.name != "." && item.name != ".." &&
                    item.name.find('/') == std::string::npos && item.name.find('\0') == std::string::npos);
        const std::string child = (path == "/" ? "" : path) + "/" + item.name;
        platform::VolumeItem found;
        FuzzRequire(tree.Find(child, found) == kNoErr && found.folder == item.folder);
        if (item.folder) {
            Walk(tree, child, depth + 1, budget);
            continue;
        }
        std::unique_ptr<platform::VolumeFile> file;
        const int32_t opened = tree.Open(child, file);
        FuzzRequire(opened == kNoErr || opened == kErrIO);
        if (opened != kNoErr)
            continue;
        uint8_t buffer[4096];
        size_t done = 0;
        const int32_t read = file->Read(0, buffer, done);
        FuzzRequire((read == kNoErr || read == kErrIO) && done <= sizeof buffer);
        FuzzRequire(read != kNoErr || int64_t(done) == std::min<int64_t>(item.size, sizeof buffer) ||
                    item.link);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SparseImage image(data, size);
    int32_t error = 0;
    std::string message;
    if (auto tree = platform::OpenUdfVolume(image, error, message)) {
        int budget = 2000;
        Walk(*tree, "/", 0, budget);
        tree->Problems();
    } else {
        FuzzRequire(error != kNoErr);
    }
    return 0;
}
