#pragma once

#include "AppFixture.h"
#include "CopyModes.h"
#include "app/CQuilvarDoc.h"
#include "app/MainModeControllers.h"
#include "core/prefs/CVeskoPrefs.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UMMC.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The copy document on a generated two-title folder, with a simulated drive to burn on: verification
// on, the disc ejected after writing.
class BurnDocument : public testing::Test {
public:
    BurnDocument()
    {
        fSavedWait = UMMC::GetBusyWait();
        UMMC::SetBusyWait({5000, 1});
        gPrefs->SetVerifyData(true);
        gPrefs->SetAfterWriteOption(kAfterWritingEject);
        fDocument = new CQuilvarDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
        AlertsSeen alerts;
        fDocument->OpenFile(TFSSpec::FromPOSIXPath(Sample().string()));
        EXPECT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
    }
    ~BurnDocument() override
    {
        fDocument->SetDiscType(kFallbackDiscType);
        delete fDocument;
        gPrefs->SetDiscType(kFallbackDiscType);
        URecorder::SetCurrentRecorder(nullptr);
        ForgetSimulatedDrives();
        UMMC::SetBusyWait(fSavedWait);
        CRecorder::SetSimulationMode(false);
    }

    static std::filesystem::path Sample()
    {
        TestDiscOptions options;
        options.titles = 2;
        options.seconds = 6;
        return TestDisc(options);
    }
    // A new medium in the simulated drive, with `extra` state lines; the program finds the drive anew.
    void Load(platform::scsi::MediumKind kind, uint64_t capacity, const std::string& extra = "")
    {
        ASSERT_EQ(platform::scsi::CreateSimulatedMedium(fState.string(), kind, capacity), kNoErr);
        if (!extra.empty())
            WriteText(fState, ReadText(fState) + extra);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, fState.string().c_str(), 1);
        if (gRecorder == nullptr)
            fApp->InitRecorders();
        ASSERT_NE(gRecorder, nullptr);
    }
    platform::scsi::SimulatedState State() const
    {
        platform::scsi::SimulatedState state;
        EXPECT_EQ(platform::scsi::ReadStateFile(fState.string(), state), kNoErr);
        return state;
    }

    // Each case starts from the settings of a new user, as it would in a process of its own: what an
    // earlier case chose (no settings sheet before a write, no verification) lives in the preference
    // domain of the configuration folder, which outlives the application object.
    SavedHome fSavedHome;
    PrivateHome fHome;
    // Whatever the copy modes say about the drive between tests is answered, never left waiting.
    AlertsSeen fQuiet;
    TempFolder fWork;
    std::filesystem::path fTemporary = fWork / "tmp";
    std::filesystem::path fState = fWork / "drive.state";
    StartedApp<CZivaCommonApp> fApp;
    StCopyModes fModes{fTemporary};
    CQuilvarDoc* fDocument = nullptr;
    UMMC::tBusyWait fSavedWait;
};
