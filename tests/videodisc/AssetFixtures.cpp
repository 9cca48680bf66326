/*
 * Makes test media by running ImageMagick and ffmpeg through the shell, and brings files and
 * assets into the forms the tests need. Probe reads a file through the spec that Spec makes of its
 * path; RoundTrip rebuilds an asset from what SaveThroughBytes read back. Linking this code in
 * also registers a Qt application environment, which Google Test sets up before the first test
 * runs.
 */
#include "AssetFixtures.h"

#include "media/convert/probe/CFileInfo.h"
#include "support/GuiApplication.h"
#include "support/Shell.h"
#include "videodisc/VeskoMediaAsset.h"

#include <stdexcept>
#include <vector>

namespace {

// Title pages, slides and menus set their texts through the fonts of the one application object.
[[maybe_unused]] testing::Environment* const kGuiApplication =
    testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

}  // namespace

namespace AssetFixtures {

void MakePicture(const std::filesystem::path& file, const std::string& size)
{
    // The fixed seed gives the same picture on each run.
    ShellOutput("convert -size " + size + " -seed 7 plasma:fractal -attenuate 0.4 +noise Gaussian " +
                Quoted(file.string()));
}

void MakeMPEG(const std::filesystem::path& file, int seconds)
{
    // The format is named because ffmpeg would choose its MPEG-1 system muxer for a file ending in
    // .mpg.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -f lavfi -i "
                "sine=frequency=330:sample_rate=48000 -vf noise=alls=18:allf=t -t " +
                std::to_string(seconds) + " -c:v mpeg2video -b:v 2M -c:a mp2 -f vob " +
                Quoted(file.string()));
}

void MakeSong(const std::filesystem::path& file, int seconds, const std::string& title,
              const std::string& artist, const std::string& album)
{
    std::string tags;
    if (!title.empty())
        tags += " -metadata title=" + Quoted(title);
    if (!artist.empty())
        tags += " -metadata artist=" + Quoted(artist);
    if (!album.empty())
        tags += " -metadata album=" + Quoted(album);
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=44100 -ac 2 -t " +
        std::to_string(seconds) + tags + " " + Quoted(file.string()));
}

void MakeTune(const std::filesystem::path& file, int seconds, const std::string& arguments)
{
    const std::string length = std::to_string(seconds);
    // The sources are endless, so -t sets the length. The arguments reach the shell as they are:
    // callers must quote the values in them.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=262:sample_rate=44100 -f lavfi -i "
        "sine=frequency=330:sample_rate=44100 -f lavfi -i sine=frequency=392:sample_rate=44100 -f lavfi -i "
        "anoisesrc=color=pink:amplitude=0.04:sample_rate=44100 -filter_complex "
        "\"amix=inputs=4,tremolo=f=0.7:d=0.6,aecho=0.8:0.5:120:0.3\" -ac 2 -t " +
        length + " " + arguments + " " + Quoted(file.string()));
}

void ChangeCounter::ProviderChanged(CCollaborator*, int32_t message, void*)
{
    // Other messages are ignored, so the count holds asset changes alone.
    if (message == kMediaAssetChanged)
        ++changes;
}

TFSSpec Spec(const std::filesystem::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

std::unique_ptr<CFileInfo> Probe(const std::filesystem::path& file)
{
    return std::make_unique<CFileInfo>(Spec(file));
}

CCFDictionary SaveThroughBytes(const VeskoMediaAsset& asset)
{
    CCFDictionary saved;
    asset.Save(saved.GetMutableDictionaryRef(true));
    std::vector<uint8_t> bytes;
    // Writing real XML makes a value that no property list can hold fail here, which handing over
    // the dictionary itself would hide.
    if (saved.WriteToData(platform::PlistFormat::kXml, bytes) != 0)
        throw std::runtime_error("the asset's dictionary is not a property list");
    CCFDictionary read;
    if (CCFDictionary::CreateFromData(bytes, read) != 0)
        throw std::runtime_error("the asset's property list does not read back");
    return read;
}

std::unique_ptr<VeskoMediaAsset> RoundTrip(const VeskoMediaAsset& asset)
{
    // The temporary dictionary lives until the end of this statement, so its reference stays valid
    // during the call.
    return VeskoMediaAsset::CreateFromDictionary(SaveThroughBytes(asset).GetDictionaryRef());
}

}  // namespace AssetFixtures
