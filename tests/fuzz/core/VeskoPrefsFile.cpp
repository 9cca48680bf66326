// The preferences resource file, as an older version or another machine left it: its resource fork is the
// input. Whatever it holds, reading gives settings within their bounds, saving and reading again gives
// the same settings, and a fork that cannot be read is kept aside rather than written over.
//
// A seed is the fork the program itself writes; QUILVAR_PREFS_SEED names one to make from settings of
// the user's kind:  QUILVAR_PREFS_SEED=seeds/VeskoPrefsFile/settings fuzz_VeskoPrefsFile empty
#include "core/prefs/CPreferenceDomain.h"
#include "core/prefs/CVeskoPrefs.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ResourceFiles.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <tuple>

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// The settings the record holds, as the program asks for them.
auto Settings(CVeskoPrefs& prefs)
{
    tISOBuilderConfiguration iso;
    prefs.GetISODefaults(iso);
    Rect xfade{};
    const bool xfadeShown = prefs.GetXfadeRect(xfade);
    return std::make_tuple(
        prefs.UseTextMarkers(), prefs.UseNumericMarkers(), prefs.GetNewIndicesWriteToDisc(),
        prefs.GetDefaultPause(), prefs.GetPreviewStartSeconds(), prefs.GetPreviewEndSeconds(),
        prefs.GetPreferDAO(), prefs.GetEnableZivaProof(), prefs.GetDitherAudio(), prefs.GetWriteCDText(),
        prefs.GetLeftVolume(), prefs.GetRightVolume(), prefs.GetQuickFadeTime(), prefs.GetFramesPerSecond(),
        prefs.GetDefaultFileSystemType(), prefs.GetFadeSetting(), prefs.GetStartupAction(),
        prefs.GetDefaultWriter(), iso.bytes, xfadeShown, prefs.GetVCDExporterSettings());
}

struct Folders {
    Folders()
    {
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        file = CPreferenceDomain::Folder() + "/" + CVeskoPrefs::kPreferencesFileName;
        side = platform::AppleDoublePath(file);
    }
    TempFolder home;
    std::string file;
    std::string side;
};

// Writes the fork of settings changed as a user changes them.
void MakeSeed(const Folders& folders, const char* seed)
{
    std::filesystem::remove(folders.side);
    CVeskoPrefs prefs(true);
    prefs.SetUseTextMarkers(true);
    prefs.SetDefaultPause(150);
    prefs.SetPreviewStartSeconds(5);
    prefs.SetPreviewEndSeconds(12);
    prefs.SetPreferDAO(true);
    prefs.SetDitherAudio(true);
    prefs.SetLeftVolume(300);
    prefs.SetRightVolume(200);
    prefs.SetFramesPerSecond(25);
    prefs.SetQuickFadeTime(45);
    prefs.SetXfadeRect(Rect{40, 60, 400, 700});
    const std::vector<uint8_t> exporter{1, 2, 3, 4, 5};
    prefs.SetVCDExporterSettings(&exporter);
    prefs.SaveToDisk(true);
    // The map the program writes into the file itself is what an older version kept in the side file.
    std::vector<uint8_t> fork;
    platform::ResourcePlace place = platform::ResourcePlace::kSideFile;
    Require(platform::ReadResourceFile(folders.file, fork, place) == kNoErr && !fork.empty());
    WriteBytes(seed, fork);
    std::_Exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool inMemory = (TemporaryFilesInMemory(), true);
    (void)inMemory;
    static const Folders folders;
    // The data fork of the older form is empty; a save has put the map there since the last input.
    WriteText(folders.file, "");
    if (const char* seed = std::getenv("QUILVAR_PREFS_SEED"))
        MakeSeed(folders, seed);
    std::filesystem::remove(folders.side + ".damaged");
    Require(platform::WriteResourceFork(folders.file, {data, size}) == kNoErr);

    std::vector<uint8_t> before;
    platform::ReadFile(folders.side, before);  // an empty fork leaves no side file

    CVeskoPrefs first(true);
    const uint16_t left = first.GetLeftVolume(), right = first.GetRightVolume();
    Require(left >= 1 && left <= 512 && right >= 1 && right <= 512);
    first.SaveToDisk(false);
    const auto saved = Settings(first);
    if (std::filesystem::exists(folders.side + ".damaged"))
        Require(ReadBytes(folders.side + ".damaged") == before);
    CVeskoPrefs second(true);
    Require(Settings(second) == saved);
    return 0;
}
