#pragma once

#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UDeviceList.h"
#include "recording/devices/UMMC.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One written track of a simulated disc: its session and an ISO image that genisoimage makes.
struct tFixtureTrack {
    uint32_t session = 1;
    std::string volume;  // the volume name; the image holds one small file
    bool udf = false;    // an ISO 9660 and UDF bridge
};

// A simulated drive whose medium the test lays out sector by sector.
class DiscInfoDrive : public testing::Test {
protected:
    // More folders in the root of the volume of that name.
    std::map<std::string, std::vector<std::string>> fFolders;

    void SetUp() override
    {
        fSavedWait = UMMC::GetBusyWait();
        UMMC::SetBusyWait({5000, 1});
    }
    void TearDown() override
    {
        fRecorder.reset();
        UMMC::SetBusyWait(fSavedWait);
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }

    // A volume image of `name`, padded to whole sectors.
    std::vector<uint8_t> MakeVolume(const tFixtureTrack& track)
    {
        const auto content = fFolder / ("content-" + track.volume);
        std::filesystem::create_directories(content);
        WriteText(content / "readme.txt", "what " + track.volume + " holds\n");
        for (const std::string& folder : fFolders[track.volume])
            WriteText(content / folder / "INFO.TXT", folder + "\n");
        const auto image = fFolder / (track.volume + ".iso");
        const std::string command = "genisoimage -quiet " + std::string(track.udf ? "-udf " : "") + "-V " +
                                    Quoted(track.volume) + " -o " + Quoted(image.string()) + " " +
                                    Quoted(content.string()) + " 2>&1";
        const ShellResult made = Shell(command);
        EXPECT_EQ(made.status, 0) << made.output;
        return ReadBytes(image);
    }

    // Loads a medium of `kind` holding `tracks` one after another; the disc stays appendable when
    // `appendable`, with the open track of a new session after them.
    // `adjust` may change the medium's state before the drive is opened on it.
    void Load(platform::scsi::MediumKind kind, const std::vector<tFixtureTrack>& tracks, bool appendable,
              uint64_t capacity = 40000,
              const std::function<void(platform::scsi::SimulatedState&)>& adjust = {})
    {
        fRecorder.reset();
        const std::string state = fState.string();
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(state, kind, capacity), kNoErr);
        platform::scsi::SimulatedState s;
        ASSERT_EQ(platform::scsi::ReadStateFile(state, s), kNoErr);
        if (!tracks.empty()) {
            s.tracks.clear();
            std::ofstream medium(state + platform::scsi::kMediumSuffix, std::ios::binary | std::ios::in);
            uint64_t at = 0;
            for (const auto& track : tracks) {
                const std::vector<uint8_t> bytes = MakeVolume(track);
                const uint64_t sectors = (bytes.size() + 2047) / 2048;
                medium.seekp(std::streamoff(at * 2048));
                medium.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                platform::scsi::SimulatedState::Track t;
                t.session = track.session;
                t.start = at;
                t.size = sectors;
                t.next = at + sectors;
                t.state = platform::scsi::SimulatedState::TrackState::kClosed;
                s.tracks.push_back(t);
                at += sectors;
            }
            if (appendable) {
                platform::scsi::SimulatedState::Track open;
                open.session = tracks.back().session + 1;
                open.start = open.next = at;
                s.tracks.push_back(open);
            }
            s.status =
                appendable ? platform::scsi::DiscStatus::kAppendable : platform::scsi::DiscStatus::kComplete;
            s.written = at;
            fUsed = int32_t(at);
        }
        if (adjust)
            adjust(s);
        ASSERT_EQ(platform::scsi::WriteStateFile(state, s), kNoErr);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
        ASSERT_EQ(UDeviceList::Scan(nullptr, kScanAll), kNoErr);
        ASSERT_GE(UDeviceList::NumDevices(), 1);
        fRecorder = CMMCDrive::Create(UDeviceList::NthDevicePtr(0)->fDevice);
        ASSERT_NE(fRecorder, nullptr);
    }

    platform::scsi::SimulatedState State()
    {
        platform::scsi::SimulatedState s;
        EXPECT_EQ(platform::scsi::ReadStateFile(fState.string(), s), kNoErr);
        return s;
    }

    TempFolder fFolder;
    std::filesystem::path fState = fFolder / "drive.state";
    std::unique_ptr<CMMCDrive> fRecorder;
    int32_t fUsed = 0;
    UMMC::tBusyWait fSavedWait{};
};
