// The volume trees of an image: any bytes give a tree or an error; a tree lists only items it can find
// again, with names that are one path component, and its files read within the image.
#include "images/CISOVolume.h"

#include "platform/ImageVolume.h"
#include "support/ByteView.h"

#include <cstdlib>

namespace {

void Walk(platform::VolumeTree& tree, const std::string& path, int depth, int& budget)
{
    std::vector<platform::VolumeItem> items;
    if (depth > 8 || tree.List(path, items) != 0)
        return;
    for (const auto& item : items) {
        if (--budget < 0)
            return;
        if (item.name.empty() || item.name == "." || item.name == ".." ||
            item.name.find('/') != std::string::npos)
            std::abort();
        const std::string child = (path == "/" ? "" : path) + "/" + item.name;
        platform::VolumeItem found;
        if (tree.Find(child, found) != 0 || found.folder != item.folder)
            std::abort();
        if (item.folder) {
            Walk(tree, child, depth + 1, budget);
            continue;
        }
        std::unique_ptr<platform::VolumeFile> file;
        if (tree.Open(child, file) != 0)
            continue;
        uint8_t buffer[4096];
        size_t done = 0;
        file->Read(0, buffer, done);
        if (done > sizeof buffer)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteView image({data, size});
    int32_t error = 0;
    std::unique_ptr<platform::VolumeTree> trees[] = {OpenImageVolume(image, error),
                                                     OpenISOVolume(image, error)};
    for (auto& tree : trees) {
        if (!tree)
            continue;
        int budget = 2000;
        Walk(*tree, "/", 0, budget);
    }
    return 0;
}
