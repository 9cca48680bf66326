#pragma once

// The DVD-Video discs of the browser's DVD tests: made by dvdauthor from grainy footage, and judged by
// lsdvd.

#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "support/Shell.h"
#include "support/dvd/TestDisc.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace dvdfixtures {

// Two title sets, three chapters a title: a title of 12 seconds and one of 4.
inline const std::filesystem::path& TwoTitleSets()
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.titleSets = 2;
    options.seconds = 4;
    options.mainSeconds = 12;
    options.chapters = 3;
    options.audio = "ac3;mp2";
    options.bitrateKbps = 5000;
    return TestDisc(options);
}

inline const std::filesystem::path& TwoAngles()
{
    TestDiscOptions options;
    options.kind = TestDiscOptions::Kind::TwoAngles;
    options.seconds = 4;
    return TestDisc(options);
}

// Two titles of 4 seconds and two chapters in one title set; with `joined` they are one title that
// plays the two program chains one after the other.
inline const std::filesystem::path& TwoTitlesOfASet(bool joined)
{
    TestDiscOptions options;
    options.picture = TestDiscOptions::Picture::Footage;
    options.kind = joined ? TestDiscOptions::Kind::TwoChains : TestDiscOptions::Kind::Authored;
    options.titles = 2;
    options.seconds = 4;
    options.chapters = 2;
    return TestDisc(options);
}

struct LsdvdTitle {
    double seconds = 0;
    std::vector<double> chapters;
};

// The titles as lsdvd reads them from the folder that holds VIDEO_TS.
inline std::vector<LsdvdTitle> Lsdvd(const std::filesystem::path& disc)
{
    const std::string script = "import sys, ast\n"
                               "text = sys.stdin.read()\n"
                               "d = ast.literal_eval(text[text.index('lsdvd = {') + 8:].strip())\n"
                               "for t in d['track']:\n"
                               "    print(t['length'], *[c['length'] for c in t.get('chapter', [])])\n";
    const std::string output = ShellOutput("lsdvd -x -Oy " + Quoted((disc / "VIDEO_TS").string()) +
                                           " 2>/dev/null | python3 -c " + Quoted(script));
    std::vector<LsdvdTitle> titles;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        LsdvdTitle title;
        fields >> title.seconds;
        double chapter = 0;
        while (fields >> chapter)
            title.chapters.push_back(chapter);
        titles.push_back(title);
    }
    return titles;
}

// Copies the disc's VIDEO_TS folder into `folder`.
inline void CopyVideoTS(const std::filesystem::path& disc, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy(disc / "VIDEO_TS", folder / "VIDEO_TS", std::filesystem::copy_options::recursive);
}

// The disc as genisoimage makes its image, in `folder`.
inline std::filesystem::path MakeImage(const std::filesystem::path& disc, const std::filesystem::path& folder)
{
    const std::filesystem::path image = folder / "disc.iso";
    ShellOutput("genisoimage -quiet -dvd-video -udf -V TWO_SETS -o " + Quoted(image) + " " + Quoted(disc) +
                " 2>&1");
    return image;
}

// A DVD+R in a simulated drive, written whole with the image of the disc; the drive's state file, which
// the environment now lists.
inline std::string LoadDiscInSimulatedDrive(const std::filesystem::path& disc,
                                            const std::filesystem::path& folder)
{
    using namespace platform::scsi;
    const std::filesystem::path image = MakeImage(disc, folder);
    const uint64_t sectors = std::filesystem::file_size(image) / 2048;
    const std::string state = (folder / "drive.state").string();
    if (CreateSimulatedMedium(state, MediumKind::kDvdPlusR, sectors + 1024) != kNoErr)
        return {};
    SimulatedState s;
    if (ReadStateFile(state, s) != kNoErr)
        return {};
    s.status = DiscStatus::kComplete;
    s.tracks = {SimulatedState::Track{1, 0, sectors, sectors, SimulatedState::TrackState::kClosed, false}};
    s.written = sectors;
    s.bookType = 0;
    s.busyPolls = 1000;  // the most a state may ask for: 100 s of polls after a busy command
    if (WriteStateFile(state, s) != kNoErr)
        return {};
    std::filesystem::copy_file(image, state + kMediumSuffix,
                               std::filesystem::copy_options::overwrite_existing);
    ::setenv(kSimulatedDrivesVariable, state.c_str(), 1);
    return state;
}

}  // namespace dvdfixtures
