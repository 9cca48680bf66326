// quilvar-simdrive: makes and handles the media of simulated drives.
//
//   quilvar-simdrive new FILE KIND [SECTORS]    a blank medium (KIND: cd-r dvd-r dvd-rw dvd+r dvd+rw
//                                               dvd+r-dl dvd-r-dl dvd-ram bd-r bd-re)
//   quilvar-simdrive show FILE                  the state
//   quilvar-simdrive eject FILE | load FILE     opens or closes the tray
//   quilvar-simdrive fail FILE read|write LBA   makes an address fail to read or write
//   quilvar-simdrive fail FILE erase LBA        makes a blank or a format fail when it reaches an address
//   quilvar-simdrive flip FILE LBA              inverts the first byte of a written sector's data
//   quilvar-simdrive cd-text FILE TRACK title|performer TEXT
//                                               sets a CD's CD-Text of the disc (TRACK 0) or a track
//   quilvar-simdrive isrc FILE TRACK CODE       sets a CD track's ISRC (12 letters and digits)
//   quilvar-simdrive mcn FILE NUMBER            sets a CD's media catalogue number (13 digits)
//
// The drive is then used by listing FILE in QUILVAR_SIMULATED_DRIVES. QUILVAR_SIMULATED_PACE=KBPS makes
// it read and write at that many kB a second, as a real drive takes its time.

#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/SimulatedDrive.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace platform::scsi;

namespace {

int Usage(FILE* out = stderr)
{
    std::fprintf(out, "usage: quilvar-simdrive new FILE KIND [SECTORS]\n"
                      "       quilvar-simdrive show|eject|load FILE\n"
                      "       quilvar-simdrive fail FILE read|write|erase LBA\n"
                      "       quilvar-simdrive flip FILE LBA\n"
                      "       quilvar-simdrive cd-text FILE TRACK title|performer TEXT\n"
                      "       quilvar-simdrive isrc FILE TRACK CODE\n"
                      "       quilvar-simdrive mcn FILE NUMBER\n"
                      "environment: QUILVAR_SIMULATED_DRIVES=FILE[,FILE...], QUILVAR_SIMULATED_PACE=KBPS\n"
                      "kinds:");
    for (const auto kind : AllMediumKinds())
        std::fprintf(out, " %s", MediumKindName(kind));
    std::fprintf(out, "\n");
    return 2;
}

bool Number(const char* text, uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return end != text && *end == 0 && errno == 0 && text[0] != '-';
}

int Report(int32_t result, const std::string& what)
{
    if (result == kNoErr)
        return 0;
    std::fprintf(stderr, "quilvar-simdrive: %s failed (error %d)\n", what.c_str(), int(result));
    return 1;
}

int Change(const std::string& path, void (*change)(SimulatedState&, uint64_t), uint64_t value)
{
    SimulatedState state;
    if (const int32_t result = ReadStateFile(path, state); result != kNoErr)
        return Report(result, "reading " + path);
    change(state, value);
    return Report(WriteStateFile(path, state), "writing " + path);
}

// Changes the codes or texts of a CD, refusing what the state file would refuse.
int SetDiscText(const std::string& path, void (*change)(SimulatedState&, uint64_t, const std::string&),
                uint64_t track, const std::string& text)
{
    if (track > 99) {
        std::fprintf(stderr, "quilvar-simdrive: a CD has tracks 1 to 99\n");
        return 1;
    }
    SimulatedState state;
    if (const int32_t result = ReadStateFile(path, state); result != kNoErr)
        return Report(result, "reading " + path);
    change(state, track, text);
    SimulatedState checked;
    std::string error;
    if (ParseState(FormatState(state), checked, &error) != kNoErr) {
        std::fprintf(stderr, "quilvar-simdrive: \"%s\" is not accepted (%s)\n", text.c_str(), error.c_str());
        return 1;
    }
    return Report(WriteStateFile(path, state), "writing " + path);
}

int Flip(const std::string& path, uint64_t lba)
{
    SimulatedState state;
    if (const int32_t result = ReadStateFile(path, state); result != kNoErr)
        return Report(result, "reading " + path);
    // A CD keeps whole sectors: its data follows the sync pattern and the header.
    const size_t stored = StoredSectorSize(state.medium);
    const off_t at =
        off_t(lba * stored + (stored == platform::mmc::kSectorSize ? 0 : platform::mmc::kCdSyncHeaderLength));
    const std::string medium = path + kMediumSuffix;
    const int descriptor = ::open(medium.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return Report(kErrFileNotFound, "opening " + medium);
    uint8_t byte = 0;
    int status = 0;
    if (::pread(descriptor, &byte, 1, at) != 1) {
        std::fprintf(stderr, "quilvar-simdrive: sector %llu was never written\n", (unsigned long long)lba);
        status = 1;
    } else {
        byte = uint8_t(~byte);
        status = ::pwrite(descriptor, &byte, 1, at) == 1 ? 0 : Report(kErrIO, "writing " + medium);
    }
    ::close(descriptor);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (platform::AsksForHelp(argc, argv)) {
        Usage(stdout);
        return 0;
    }
    platform::LogCommandLine(argc, argv);
    if (argc < 3)
        return Usage();
    const std::string command = argv[1], path = argv[2];
    if (command == "new" && (argc == 4 || argc == 5)) {
        const auto kind = MediumKindNamed(argv[3]);
        uint64_t sectors = 0;
        if (!kind || (argc == 5 && (!Number(argv[4], sectors) || sectors == 0 || sectors > (1ull << 32))))
            return Usage();
        return Report(CreateSimulatedMedium(path, *kind, sectors), "making " + path);
    }
    if (command == "show" && argc == 3) {
        SimulatedState state;
        if (const int32_t result = ReadStateFile(path, state); result != kNoErr)
            return Report(result, "reading " + path);
        std::fputs(FormatState(state).c_str(), stdout);
        return 0;
    }
    if ((command == "eject" || command == "load") && argc == 3)
        return Change(
            path,
            command == "eject" ? +[](SimulatedState& state, uint64_t) { state.loaded = false; }
                               : +[](SimulatedState& state, uint64_t) {
                                     state.attention = state.attention || !state.loaded;
                                     state.loaded = true;
                                 },
            0);
    uint64_t lba = 0;
    if (command == "fail" && argc == 5 && Number(argv[4], lba)) {
        if (std::strcmp(argv[3], "read") == 0)
            return Change(
                path, [](SimulatedState& state, uint64_t at) { state.readErrors.push_back(at); }, lba);
        if (std::strcmp(argv[3], "write") == 0)
            return Change(
                path, [](SimulatedState& state, uint64_t at) { state.writeErrors.push_back(at); }, lba);
        if (std::strcmp(argv[3], "erase") == 0)
            return Change(
                path, [](SimulatedState& state, uint64_t at) { state.eraseErrors.push_back(at); }, lba);
        return Usage();
    }
    if (command == "flip" && argc == 4 && Number(argv[3], lba))
        return Flip(path, lba);
    uint64_t track = 0;
    if (command == "cd-text" && argc == 6 && Number(argv[3], track)) {
        if (std::strcmp(argv[4], "title") == 0)
            return SetDiscText(
                path,
                [](SimulatedState& s, uint64_t t, const std::string& text) {
                    s.cdTextTitles[uint32_t(t)] = text;
                },
                track, argv[5]);
        if (std::strcmp(argv[4], "performer") == 0)
            return SetDiscText(
                path,
                [](SimulatedState& s, uint64_t t, const std::string& text) {
                    s.cdTextPerformers[uint32_t(t)] = text;
                },
                track, argv[5]);
        return Usage();
    }
    if (command == "isrc" && argc == 5 && Number(argv[3], track))
        return SetDiscText(
            path, [](SimulatedState& s, uint64_t t, const std::string& code) { s.isrcs[uint32_t(t)] = code; },
            track, argv[4]);
    if (command == "mcn" && argc == 4)
        return SetDiscText(
            path, [](SimulatedState& s, uint64_t, const std::string& number) { s.catalogue = number; }, 0,
            argv[3]);
    return Usage();
}
