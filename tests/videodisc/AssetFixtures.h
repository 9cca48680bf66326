#pragma once

#include "core/types/CCFDictionary.h"
#include "core/types/CCollaborator.h"
#include "core/types/TFSSpec.h"

#include <filesystem>
#include <memory>
#include <string>

class CFileInfo;
class VeskoMediaAsset;

// Inputs a user would add, made by outside tools: a photograph-like picture (ImageMagick plasma), a
// grainy MPEG-2 program stream and tagged songs (ffmpeg).
namespace AssetFixtures {
void MakePicture(const std::filesystem::path& file, const std::string& size = "320x240");
void MakeMPEG(const std::filesystem::path& file, int seconds);
// The file's extension picks the container ("mp3", "flac"); empty tags are left out.
void MakeSong(const std::filesystem::path& file, int seconds, const std::string& title,
              const std::string& artist, const std::string& album);

// A tune with the ear's texture: a chord that swells and fades, with a little pink noise. The extension
// picks the container (mp3, wav, aiff); `arguments` go before the output (tags, a cover).
void MakeTune(const std::filesystem::path& file, int seconds, const std::string& arguments = "");

// Counts the changes an asset broadcasts, as the list that holds it hears them.
class ChangeCounter : public CCollaborator {
public:
    void ProviderChanged(CCollaborator*, int32_t message, void*) override;
    int changes = 0;
};

TFSSpec Spec(const std::filesystem::path& file);
std::unique_ptr<CFileInfo> Probe(const std::filesystem::path& file);
// The asset written to a dictionary, through the property-list bytes a project file holds, and read
// back.
CCFDictionary SaveThroughBytes(const VeskoMediaAsset& asset);
std::unique_ptr<VeskoMediaAsset> RoundTrip(const VeskoMediaAsset& asset);
}  // namespace AssetFixtures
