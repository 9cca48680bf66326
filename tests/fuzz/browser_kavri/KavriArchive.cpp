// A TV recorder's archive from outside: its index, a recording's data, entry-point index and property
// list. Whatever they hold, the library lists only recordings it parsed, every list and member lookup
// stays inside its lists, and the facts it gathers are within the files' bounds.
#include "browser/kavri/KavriLibrary.h"
#include "platform/MainLoop.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <QStandardPaths>

#include <filesystem>

namespace {

// The first input sets up a private home, an input folder and a preference file that names the
// archive folder. Every input then rewrites the archive and builds a new library over it, which is
// walked from playlists to their recordings and finally asked for facts by fixed ids.
constexpr const char* kNames[] = {"Kavri Archive.xml", "Show.mpg", "Show.kavrii", "Show.kavrir"};

// Must run after the private home exists, because the preference file goes wherever the standard
// config location points. The argument variables are static so that they outlive this call.
void Setup(const std::filesystem::path& archive)
{
    static int argc = 1;
    static char name[] = "fuzz_KavriArchive";
    static char* argv[] = {name, nullptr};
    platform::InitializeMainLoop(argc, argv);
    const std::filesystem::path config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    std::filesystem::create_directories(config);
    WriteText(
        config / "com.marvok.kavri.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>archive path</key>"
        "<string>" +
            archive.string() + "</string></dict></plist>\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const PrivateHome home;
    static const InputFolder folder;
    const std::filesystem::path archive = folder / "archive";
    // The comma expression runs Setup once, on the first input; later inputs keep the same archive
    // path.
    static const bool ready = (Setup(archive), true);
    (void)ready;
    WriteInput(archive, {data, size}, kNames);

    KavriLibrary library(nullptr, nullptr);
    const int32_t playlists = library.GetNumPlaylists();
    // The index one past the end must give -1: with 3 playlists, 0 to 2 are valid and 3 is not.
    FuzzRequire(playlists >= 0 && library.GetNthPlaylistID(playlists) == -1);
    for (int32_t p = 0; p < playlists; ++p) {
        const Int64 playlist = library.GetNthPlaylistID(p);
        FuzzRequire(library.IsItemPlaylist(playlist));
        const int32_t members = library.GetNumRecordingsInPlaylist(playlist);
        FuzzRequire(library.GetNthRecordingID(playlist, members) == -1);
        for (int32_t m = 0; m < members; ++m)
            FuzzRequire(library.IsItemRecording(library.GetNthRecordingID(playlist, m)));
    }
    // These ids are asked for whether or not the library lists them, so unknown ones are tried as
    // well.
    for (const Int64 id : {Int64(0), Int64(1), Int64(2), Int64(-1), Int64(101)}) {
        library.GetRecordingDurationStr(id);
        library.GetRecordingDate(id);
        library.GetThumbnail(id);
        library.GetVideoInfoString(id);
        library.GetAudioInfoString(id);
        if (const std::optional<KavriLibraryItem> facts = library.GetExtendedData(id)) {
            // Bit rate and stream count may be -1, but the length may not be negative.
            FuzzRequire(facts->mediaLength >= 0 && facts->bitRate >= -1);
            FuzzRequire(facts->audioStreams >= -1 && facts->audioStreams <= 4);
        }
    }
    return 0;
}
