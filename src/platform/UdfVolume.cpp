#include "platform/ImageVolume.h"

#include "platform/Errors.h"

#include <udfread/blockinput.h>
#include <udfread/udfread.h>

#include <array>
#include <map>
#include <mutex>
#include <string_view>

namespace platform {
namespace {

constexpr int64_t kUdfBlockSize = 2048;

// The library reads the image through this, in blocks of 2,048 bytes.
struct SourceInput {
    udfread_block_input input{};
    ByteSource* source = nullptr;
};

ByteSource& SourceOf(udfread_block_input* input)
{
    // The block input is the first member of SourceInput, which the library hands back as it got it.
    return *reinterpret_cast<SourceInput*>(input)->source;
}

uint32_t InputSize(udfread_block_input* input)
{
    const int64_t blocks = SourceOf(input).Length() / kUdfBlockSize;
    return blocks > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(blocks);
}

int InputRead(udfread_block_input* input, uint32_t lba, void* buffer, uint32_t blocks, int)
{
    ByteSource& source = SourceOf(input);
    const int64_t available = source.Length() / kUdfBlockSize - int64_t(lba);
    if (available <= 0)
        return 0;
    const int64_t count = std::min<int64_t>(blocks, available);
    std::span<uint8_t> into(static_cast<uint8_t*>(buffer), size_t(count * kUdfBlockSize));
    return source.ReadAt(int64_t(lba) * kUdfBlockSize, into) == kNoErr ? int(count) : -1;
}

int InputClose(udfread_block_input*)
{
    return 0;
}

struct UdfCloser {
    void operator()(udfread* udf) const { udfread_close(udf); }
    void operator()(UDFDIR* dir) const { udfread_closedir(dir); }
    void operator()(UDFFILE* file) const { udfread_file_close(file); }
};
template <class T>
using UdfHandle = std::unique_ptr<T, UdfCloser>;

class UdfFile : public VolumeFile {
public:
    UdfFile(UDFFILE* file, std::mutex& library) : fFile(file), fLibrary(library) {}

    int32_t Read(int64_t offset, std::span<uint8_t> into, size_t& done) override
    {
        done = 0;
        std::lock_guard hold(fLibrary);
        if (udfread_file_seek(fFile.get(), offset, UDF_SEEK_SET) < 0)
            return kErrPosition;
        while (done < into.size()) {
            const ssize_t got = udfread_file_read(fFile.get(), into.data() + done, into.size() - done);
            if (got < 0)
                return kErrIO;
            if (got == 0)
                break;
            done += size_t(got);
        }
        return kNoErr;
    }

private:
    UdfHandle<UDFFILE> fFile;
    std::mutex& fLibrary;
};

// The library keeps state in its handles and shares caches between them, so one lock serves the tree.
class UdfTree : public VolumeTree {
public:
    UdfTree(std::unique_ptr<SourceInput> input, UdfHandle<udfread> udf)
        : fInput(std::move(input)), fUdf(std::move(udf))
    {
    }

    std::string VolumeName() const override
    {
        std::lock_guard hold(fLibrary);
        const char* name = udfread_get_volume_id(fUdf.get());
        return name ? name : "";
    }

    int32_t Find(const std::string& path, VolumeItem& item) override
    {
        std::lock_guard hold(fLibrary);
        return FindLocked(path, item);
    }

    int32_t List(const std::string& path, std::vector<VolumeItem>& items) override
    {
        items.clear();
        std::lock_guard hold(fLibrary);
        UdfHandle<UDFDIR> dir(udfread_opendir(fUdf.get(), path.c_str()));
        if (!dir)
            return kErrFolderNotFound;
        udfread_dirent entry{};
        while (udfread_readdir(dir.get(), &entry)) {
            const std::string name = entry.d_name ? entry.d_name : "";
            if (entry.d_type == UDF_DT_UNKNOWN || name.empty() || name == "." || name == ".." ||
                name.find('/') != std::string::npos)
                continue;
            VolumeItem item;
            const std::string child = (path == "/" ? "" : path) + "/" + name;
            if (FindLocked(child, item) == kNoErr)
                items.push_back(std::move(item));
        }
        return kNoErr;
    }

    int32_t Open(const std::string& path, std::unique_ptr<VolumeFile>& file) override
    {
        std::lock_guard hold(fLibrary);
        UDFFILE* opened = udfread_file_open(fUdf.get(), path.c_str());
        if (!opened) {
            UdfHandle<UDFDIR> dir(udfread_opendir(fUdf.get(), path.c_str()));
            return dir ? kErrNotAFile : kErrFileNotFound;
        }
        file = std::make_unique<UdfFile>(opened, fLibrary);
        return kNoErr;
    }

private:
    int32_t FindLocked(const std::string& path, VolumeItem& item)
    {
        if (const auto known = fItems.find(path); known != fItems.end()) {
            item = known->second;
            return kNoErr;
        }
        item = VolumeItem();
        item.name = path == "/" ? "" : path.substr(path.rfind('/') + 1);
        if (UdfHandle<UDFDIR> dir(udfread_opendir(fUdf.get(), path.c_str())); dir) {
            item.folder = true;
        } else if (UdfHandle<UDFFILE> file(udfread_file_open(fUdf.get(), path.c_str())); file) {
            item.size = std::max<int64_t>(0, udfread_file_size(file.get()));
        } else {
            return kErrFileNotFound;
        }
        fItems.emplace(path, item);
        return kNoErr;
    }

    std::unique_ptr<SourceInput> fInput;
    UdfHandle<udfread> fUdf;
    mutable std::mutex fLibrary;
    std::map<std::string, VolumeItem> fItems;
};

// The volume recognition sequence from sector 16 names a UDF volume with an NSR descriptor; the library
// is only asked about images that have one, so that it has nothing to complain about on the others.
bool HasNSRDescriptor(ByteSource& source)
{
    constexpr int kMaxRecognitionSectors = 64;
    std::array<uint8_t, 8> descriptor{};
    for (int64_t sector = 16; sector < 16 + kMaxRecognitionSectors; ++sector) {
        if (source.ReadAt(sector * kUdfBlockSize, descriptor) != kNoErr)
            return false;
        const std::string_view id(reinterpret_cast<const char*>(descriptor.data()) + 1, 5);
        if (id == "NSR02" || id == "NSR03")
            return true;
        if (id != "CD001" && id != "BEA01" && id != "TEA01" && id != "BOOT2" && id != "CDW02")
            return false;
    }
    return false;
}

}  // namespace

std::unique_ptr<VolumeTree> OpenUdfVolume(ByteSource& source, int32_t& error)
{
    if (!HasNSRDescriptor(source)) {
        error = kErrNotADiscImage;
        return nullptr;
    }
    auto input = std::make_unique<SourceInput>();
    input->input.close = InputClose;
    input->input.size = InputSize;
    input->input.read = InputRead;
    input->source = &source;
    UdfHandle<udfread> udf(udfread_init());
    if (!udf) {
        error = kErrNotEnoughMemory;
        return nullptr;
    }
    if (udfread_open_input(udf.get(), &input->input) < 0) {
        error = kErrNotADiscImage;
        return nullptr;
    }
    error = kNoErr;
    return std::make_unique<UdfTree>(std::move(input), std::move(udf));
}

}  // namespace platform
