#pragma once

// The fixture of the tests that save a copy as a disc image, with the temporary items of the run in a
// folder of the test's own.

#include "core/types/UFSSpec.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/QuilvarTempFolders.h"
#include "recording/CDemoRecorder.h"

#include "QuilvarBackEnd.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline TFSSpec Spec(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

inline std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A copy written to a disc image, with the temporary items of the run in a folder of the test's own.
class QuilvarDiscImage : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        std::filesystem::create_directories(fTemporary);
        setenv("TMPDIR", fTemporary.c_str(), 1);
        fPlace = UFSSpec::TFSSpecFindFolder(0, kTemporaryFolderType, true).GetPOSIXPath();
        ASSERT_FALSE(fPlace.empty());
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    // The job of one source, handed to the disc.
    void TakeJob(const std::filesystem::path& source, QuilvarSettings::CopyMode mode)
    {
        ASSERT_TRUE(fCache.AddSource(Spec(source), false, 0));
        QuilvarSettings settings = fCache.settings;
        settings.copyMode = mode;
        fCache.SetQuilvarSettings(settings);
        fDisc.SetQuilvarDetails(fCache, fCache.GetAnalyzer());
    }
    int32_t Save()
    {
        DiskImageOptions options;
        return fRecorder.CreateDiscImage(&fDisc, &fProgress, Spec(fImage), options);
    }
    std::vector<std::string> LeftInTemporaryItems()
    {
        std::vector<std::string> left;
        for (const std::string& name : Names(fPlace))
            if (name.rfind(kQuilvarTempItemPrefix, 0) == 0)
                left.push_back(name);
        return left;
    }
    void ExpectNothingLeft()
    {
        EXPECT_THAT(LeftInTemporaryItems(), testing::IsEmpty());
        EXPECT_EQ(Names(fWork.Path()), std::vector<std::string>{"tmp"}) << "no image, and no part of one";
        EXPECT_FALSE(fDisc.IsBuilt() && fDisc.GetTempFolder().IsValid());
    }

    TempFolder fWork;
    std::filesystem::path fTemporary = fWork / "tmp";
    std::filesystem::path fImage = fWork / "copy.iso";
    std::string fPlace;
    RecordedAlerts fAlerts;
    RecordedProgress fProgress;
    CQuilvarCache fCache{false};
    CQuilvarDisc fDisc{kDiscTypeCopyFolder};
    CImageFileRecorder fRecorder{true};
};
