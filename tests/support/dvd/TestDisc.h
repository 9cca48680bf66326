#pragma once

#include <filesystem>
#include <string>

// What a test disc holds. The discs are made by the make-test-disc script next to this header with
// ffmpeg, spumux and dvdauthor, so they are real DVD-Video input for the engine's tests.
struct TestDiscOptions {
    enum class Format { Pal, Ntsc };
    enum class Encoder { Ffmpeg, Mpeg2enc };  // of the titles' video; mpeg2enc is much the slower
    enum class Picture {
        Pattern,   // ffmpeg's test sources, one per title set
        Footage,   // a panned, shaken, grainy scene in interlaced fields, multiplexed by mplex
        Cartoon,   // flat colours and hard edges, moving, multiplexed by mplex
        SceneCuts  // a second each of grainy footage, bars, a colour field, a pattern and a cartoon, by mplex
    };
    enum class Kind {
        Authored,   // what dvdauthor makes
        TwoAngles,  // title 1 of the first title set is an angle block of two angles
        PlusVr,     // one title set and a VIDEO_RM/VIDEO_RM.IFO recording manager beside VIDEO_TS
        // Layouts that commercial discs use and that players accept:
        Jumppad,         // dvdauthor's jump pad: each title set has a menu chain without cells, no menu VOB
        UnusedTitleSet,  // a last title set of one short title that the disc's title table leaves out
        ZeroLengthCell,  // title 1 of the first set has a second cell, of one VOBU, that plays for no time
        TwoChains,       // with two titles a set: the first set's two become one title of two program chains
        // Menus that are chains of commands alone, with no menu VOB, as home-made discs often have:
        CommandMenu,      // the video manager's menu jumps to title 1
        TitleSetMenuJump  // the video manager's menu jumps to title set 1's menu, which jumps to its title 1
    };

    Format format = Format::Pal;
    Kind kind = Kind::Authored;
    Encoder encoder = Encoder::Ffmpeg;
    Picture picture = Picture::Pattern;
    int titles = 1;       // per title set
    int seconds = 2;      // per title
    int mainSeconds = 0;  // above 0: title 1 of the first set lasts this long instead, as a main title
    int chapters = 2;     // per title, evenly spread
    int titleSets = 1;
    int languages = 1;  // audio streams, "en" then "de"
    // Instead of languages: per title set, the codecs of its audio streams by commas (ac3, mp2, lpcm),
    // the title sets separated by semicolons, e.g. "ac3,mp2;lpcm"; one list serves every set.
    std::string audio{};
    int bitrateKbps = 0;  // above 0: the titles' average video bitrate, with peaks above it
    // ffmpeg's MPEG-2 coding tools, separated by commas: interlaced, alternate-scan, intra-vlc,
    // non-linear-quant, custom-matrices.
    std::string coding;
    bool subtitles = false;  // one sub-picture stream per language
    bool wide = false;       // the titles' pictures are 16:9 (else 4:3)
    bool menu = false;       // a video manager menu with one button per title, entered at first play
    int sizeMB = 0;          // above 0: long titles at a high bitrate until the disc is about this size

    // The script's command-line options for these, in a fixed order; also the disc's cache key.
    std::string Arguments() const;
};

// The folder that holds the VIDEO_TS folder (and VIDEO_RM for a DVD+VR disc) for `options`. The disc
// is made once into a cache under the build tree and reused by later test processes; it appears there
// only when complete. Throws std::runtime_error with the script's output when it cannot be made.
const std::filesystem::path& TestDisc(const TestDiscOptions& options = {});

// The folder that holds the VIDEO_TS folder of make-encoder-disc's disc of `kind`, made once into the same
// cache and reused alike.
const std::filesystem::path& EncoderDisc(const std::string& kind);

// The make-test-disc script.
std::filesystem::path TestDiscScript();

// A copy of the disc at `copy` with every name in lower case, as a Linux mount that lower-cases a disc's
// ISO 9660 names shows it.
void CopyLowerCased(const std::filesystem::path& disc, const std::filesystem::path& copy);
