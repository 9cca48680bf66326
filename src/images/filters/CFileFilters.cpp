/*
 * Decides which files are offered as pictures, as movies and sounds, as DVD-Video sources or as
 * disc images. The picture and media filters settle a file by its name and type code where the
 * tables allow it, and turn to the content probes only when neither decides. The order of those
 * tests is part of the result, because the first one that matches wins. The other filters pass the
 * question to the IFO, ISO and disc-image helpers. The methods here keep no state between calls.
 */
#include "images/filters/CFileFilters.h"

#include "builders/dvdvideo/CISOEdit.h"
#include "builders/dvdvideo/CIfoEdit.h"
#include "core/types/UHFS.h"
#include "images/filters/FilterServices.h"

#include <algorithm>
#include <string>
#include <string_view>

using namespace images::filters;

namespace {

// Takes exactly four characters and the terminator, so a literal of any other length does not
// compile; shorter codes are padded with a space, as in "GIF ".
constexpr uint32_t Code(const char (&code)[5])
{
    return static_cast<uint32_t>(platform::FourCharCode(code));
}

// Suffixes of files that are never pictures, though the picture reader might make something of them.
constexpr std::string_view kNotPictureSuffixes[] = {
    ".kavrir", ".kavrii", ".kavrip",      ".txt",       ".xml",       ".xls",         ".xlsx",    ".doc",
    ".docx",   ".ppt",    ".pptx",        ".zip",       ".sit",       ".sitx",        ".tgz",     ".gz",
    ".app",    ".rtf",    ".rtfd",        ".plist",     ".dmg",       ".vesko",       ".iso",     ".ichat",
    ".abcdp",  ".abcdg",  ".log",         ".html",      ".htm",       ".js",          ".strings", ".css",
    ".h",      ".c",      ".cpp",         ".cp",        ".java",      ".class",       ".jar",     ".m",
    ".mm",     ".sh",     ".pl",          ".py",        ".divx",      ".m4v",         ".m4a",     ".data",
    ".ELM",    ".INF",    ".INI",         ".ini",       ".localized", ".applescript", ".scpt",    ".snd",
    ".AIF",    ".wav",    ".rsrc",        ".text",      ".cache",     ".sqlite",      ".exe",     ".dll",
    ".BAT",    ".url",    ".webbookmark", ".xcodeproj", ".coredata",  ".idx"};

constexpr uint32_t kPictureTypes[] = {Code("JPEG"), Code("PNG "), Code("PNGf"), Code("BMP "),
                                      Code("BMPf"), Code("BMPp"), Code("GIF "), Code("GIFf"),
                                      Code("jp2 "), Code("PICT"), Code("TIFF"), Code(".SGI"),
                                      Code("8BPS"), Code("PNTG"), Code("qdgx"), Code("qtif")};

constexpr uint32_t kNotPictureTypes[] = {
    Code("TEXT"), Code("APPL"), Code("APPC"), Code("APPE"), Code("APPA"), Code("AIFF"),
    Code("WAVE"), Code("osas"), Code("osax"), Code("help"), Code("HELP"), Code("prof"),
    Code("pref"), Code("WDBN"), Code("W8TN"), Code("PPOT"), Code("shlb"), Code("ilht"),
    Code("gDat"), Code("OTGL"), Code("otnc"), Code("clpt"), Code("TTRO"), Code("ttro"),
    Code("issp"), Code("8BCT"), Code("ttvf"), Code("FFIL"), Code("swpl"), Code("lzcn"),
    Code("otgl"), Code("wLib"), Code("WSit"), Code("Clss"), Code("lcfl"), Code("RSRC")};

// Much shorter than the picture filter's list: AIFF and WAVE, for instance, are refused as
// pictures but accepted below as media.
constexpr uint32_t kNotMediaTypes[] = {Code("TEXT"), Code("APPL"), Code("APPC"), Code("APPE"), Code("APPA")};

// Holds still-picture types such as JPEG and TIFF as well, so the media filter lets pictures
// through by type. Codes match case and spaces exactly, which is why "AC-3" and "ac-3" both have
// to be listed.
constexpr uint32_t kMediaTypes[] = {
    Code("JPEG"), Code("MPEG"), Code("MPG "), Code("AIFC"), Code("AIFF"), Code("WAVE"), Code("PNG "),
    Code("PNGf"), Code("BMP "), Code("BMPf"), Code("BMPp"), Code("GIF "), Code("GIFf"), Code("jp2 "),
    Code("m2v "), Code("M4A "), Code("M4B "), Code("M4P "), Code("M4V "), Code("PICT"), Code("Mp3 "),
    Code("MPG3"), Code("TIFF"), Code("VfW "), Code("OggS"), Code("fLaC"), Code("AC-3"), Code("AC3 "),
    Code("AC/3"), Code("ac3 "), Code("ac/3"), Code("ac-3"), Code("DAT "), Code("M15 "), Code("M1A "),
    Code("M1S "), Code("M1V "), Code("M2A "), Code("M3U "), Code("M75 "), Code("MP2 "), Code("MPA "),
    Code("MPG2"), Code("MPGa"), Code("MPGv"), Code("MPGx"), Code("MPM "), Code("MPV "), Code("VOB "),
    Code("trak"), Code("sfil"), Code(".SGI"), Code(".SMI"), Code(".WAV"), Code("3gp2"), Code("3gpp"),
    Code("8BPS"), Code("amc "), Code("amr "), Code("attr"), Code("BINA"), Code("Cach"), Code("caff"),
    Code("CDDA"), Code("celp"), Code("dvc!"), Code("FLC "), Code("FLI "), Code("FPix"), Code("FPX "),
    Code("Midi"), Code("mjp2"), Code("moov"), Code("MooV"), Code("mpg4"), Code("mxfd"), Code("PNTG"),
    Code("qdgx"), Code("qmed"), Code("qtif"), Code("qtlk"), Code("RTSP"), Code("Sd2f"), Code("SDP "),
    Code("sdv "), Code("sooV"), Code("SwaT"), Code("TPIC"), Code("TVex"), Code("ULAW")};

// Refused before the media suffixes are compared.
constexpr std::string_view kNotMediaSuffixes[] = {".kavrir", ".kavrii", ".kavrip", ".txt", ".xml"};

// Some entries are very short: unless its type code decided earlier, a file called "notes.1" is
// accepted on its name alone, without a probe.
constexpr std::string_view kMediaSuffixes[] = {
    ".jpg",  ".jpeg", ".mpg", ".mpeg", ".mov",   ".aif",  ".aiff", ".avi",   ".divx",  ".bmp",  ".gif",
    ".m4a",  ".m4b",  ".m4p", ".m4v",  ".mp4",   ".mpa",  ".mpg4", ".mp2",   ".mp3",   ".pct",  ".pic",
    ".pict", ".psd",  ".qt",  ".png",  ".tga",   ".tif",  ".tiff", ".wav",   ".pdf",   ".ogg",  ".flac",
    ".ac3",  ".ac-3", ".dat", ".eps",  ".icns",  ".mmv",  ".mp1",  ".mpeg1", ".mpeg2", ".mpg1", ".mpg2",
    ".mpv",  ".ps",   ".vob", ".evo",  ".sd2f",  ".l",    ".r",    ".1",     ".2",     ".3g2",  ".3gp",
    ".aifc", ".amc",  ".amr", ".atr",  ".au",    ".caf",  ".cdda", ".dif",   ".dv",    ".dvd",  ".flc",
    ".fli",  ".fpix", ".fpx", ".gsm",  ".jp2",   ".jpe",  ".kar",  ".m15",   ".m1a",   ".m1s",  ".m1v",
    ".m2p",  ".m2s",  ".m2v", ".m3u",  ".m3url", ".m75",  ".mac",  ".mid",   ".midi",  ".mj2",  ".mpm",
    ".mqv",  ".pls",  ".pnt", ".pntg", ".qti",   ".qtif", ".qtl",  ".qtz",   ".rgb",   ".rts",  ".rtsp",
    ".sd2",  ".sdp",  ".sdv", ".sgi",  ".smf",   ".smi",  ".smil", ".sml",   ".snd",   ".swa",  ".targa",
    ".ulw",  ".vfw"};

template <size_t N>
bool NameEndsWithAny(const std::string& name, const std::string_view (&suffixes)[N])
{
    return std::any_of(std::begin(suffixes), std::end(suffixes),
                       [&](std::string_view suffix) { return HasSuffixIgnoringCase(name, suffix); });
}

template <size_t N>
bool IsOneOf(uint32_t type, const uint32_t (&types)[N])
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

constexpr uint32_t kStoredSectorSize = 2048;
constexpr const char* kVideoManagerInImage = "VIDEO_TS:VIDEO_TS.IFO";

}  // namespace

bool CImageFileFilter::FileAccepted(const TFSSpec& file, const FInfo& info)
{
    // A graphics extension settles it before the type code or the contents are looked at, and
    // before the rule against names that begin with a dot.
    if (HasGraphicsExtension(file))
        return true;
    const std::string name = file.GetName().UTF8();
    if (NameEndsWithAny(name, kNotPictureSuffixes) || HasMPEGExtension(file) || name.starts_with("."))
        return false;
    if (IsOneOf(info.fdType, kPictureTypes))
        return true;
    if (IsOneOf(info.fdType, kNotPictureTypes) || file.IsBundle())
        return false;
    // A movie format may also hold a picture the picture reader decodes; such a file is a movie.
    bool movie = false;
    // The movie probe runs only when the picture probe succeeded. Its flag counts only with a
    // result of 0, so a file whose movie probe fails stays a picture; 0 with movie true refuses
    // it.
    return CanOpenAsPicture(file) && !(CanOpenAsMovie(file, movie) == 0 && movie);
}

bool CQuickTimeFileFilter::FileAccepted(const TFSSpec& file, const FInfo& info)
{
    // The type code is judged before the name, so "clip.mov" with type TEXT is refused although
    // its suffix is in the media table.
    if (IsOneOf(info.fdType, kNotMediaTypes))
        return false;
    if (IsOneOf(info.fdType, kMediaTypes))
        return true;
    const std::string name = file.GetName().UTF8();
    // No suffix is in both tables, so the effect of this test is that these files never reach the
    // movie probe at the end.
    if (NameEndsWithAny(name, kNotMediaSuffixes))
        return false;
    if (NameEndsWithAny(name, kMediaSuffixes))
        return true;
    bool movie = false;
    return CanOpenAsMovie(file, movie) == 0 && movie;
}

bool CIfoFilter::FileAccepted(const TFSSpec& file, const FInfo&)
{
    TFSSpec ifo;
    if (GetIfoSpec(file, ifo))
        return true;
    if (file.IsFolder())
        return false;
    // The call wants places for offset and length, but the answer rests on its result and the
    // sector size: 2048 passes, 2352 does not.
    int64_t offset = 0;
    int64_t length = 0;
    SectorSpec spec;
    // Raw CD sectors cannot carry a DVD-Video volume as one: such an image counts as not found.
    return CISOEdit::LocateISOFileInImage(file, kVideoManagerInImage, offset, length, spec) == 0 &&
           spec.sectorSize == static_cast<int32_t>(kStoredSectorSize);
}

bool CISOFilter::FileAccepted(const TFSSpec& file, const FInfo&)
{
    // Asked before the folder test, so everything on such a volume is accepted, folders included.
    if (UHFS::IsISOFileSystem(file.GetVolume()))
        return true;
    // Both values are required by the check and then ignored, so unlike CIfoFilter this one sets
    // no sector size of its own.
    uint32_t sectorSize = 0;
    uint32_t sectorCount = 0;
    return !file.IsFolder() && CISOEdit::IsValidISOImage(file, sectorSize, sectorCount);
}

bool CVeskoImageFileFilter::FileAccepted(const TFSSpec& file, const FInfo& info)
{
    // Starts as false, so the file is refused if the helper leaves the flag untouched.
    bool accepted = false;
    DiscImageFilterAnswer(file, info, accepted);
    return accepted;
}
