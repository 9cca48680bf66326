#include "platform/ColorMatching.h"

#include "platform/Errors.h"

#include <lcms2.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr const char* kCMYKProfile = "color/icc/ghostscript/default_cmyk.icc";

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformDeleter>;

std::string FindDataFile(const char* relative)
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string path = dir + "/" + relative;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return path;
    }
    return {};
}

// Transforms are made once and shared between threads, which is why they keep no cache of the last colour.
struct Transforms {
    Transform cmyk;
    Transform lab;
};

const Transforms& SharedTransforms()
{
    static const Transforms transforms = [] {
        Transforms made;
        Profile srgb(cmsCreate_sRGBProfile());
        const std::string cmykPath = FindDataFile(kCMYKProfile);
        if (srgb && !cmykPath.empty()) {
            Profile cmyk(cmsOpenProfileFromFile(cmykPath.c_str(), "r"));
            if (cmyk)
                made.cmyk.reset(cmsCreateTransform(cmyk.get(), TYPE_CMYK_16, srgb.get(), TYPE_RGB_16,
                                                   INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
        }
        Profile lab(cmsCreateLab4Profile(nullptr));
        if (srgb && lab)
            made.lab.reset(cmsCreateTransform(lab.get(), TYPE_Lab_16, srgb.get(), TYPE_RGB_16,
                                              INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
        return made;
    }();
    return transforms;
}

}  // namespace

int32_t MatchColorsToRGB(ColorSource source, std::span<const uint16_t> in, std::span<uint16_t> out,
                         size_t count)
{
    const size_t inWidth = source == ColorSource::kCMYK ? 4 : 3;
    if (in.size() / inWidth < count || out.size() / 3 < count)
        return kErrParam;
    const Transforms& transforms = SharedTransforms();
    void* transform = source == ColorSource::kCMYK ? transforms.cmyk.get() : transforms.lab.get();
    if (!transform)
        return kErrParam;
    // lcms2 counts pixels in 32 bits.
    constexpr size_t kStep = 1 << 20;
    for (size_t done = 0; done < count; done += kStep) {
        const size_t now = std::min(kStep, count - done);
        cmsDoTransform(transform, in.data() + done * inWidth, out.data() + done * 3,
                       static_cast<cmsUInt32Number>(now));
    }
    return 0;
}

}  // namespace platform
