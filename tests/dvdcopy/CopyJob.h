#pragma once

// A copy job as the settings sheet describes one, run through the converter, for the copy tests that
// shrink discs to many targets.

#include "dvdcopy/QuilvarConverter.h"
#include "dvdengine/requant/Threads.h"

#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

// The sectors that the files of a folder take, as a target counts them.
inline int64_t SectorsIn(const std::filesystem::path& folder)
{
    int64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        bytes += static_cast<int64_t>(entry.file_size(error));
    return bytes / 2048;
}

enum class CopyMode { WholeDisc, MainTitle, Compilation };

// Every title of the sources with all its tracks, or the main titles with the first audio track of each.
struct CopyJob {
    CopyJob(const std::vector<std::filesystem::path>& sources, CopyMode mode) : analyzer(false)
    {
        for (const std::filesystem::path& source : sources)
            added = added && analyzer.AddDisc(source.string().c_str()) == 0;
        settings = QuilvarSettings(false, analyzer.discs,
                                   mode == CopyMode::MainTitle ? QuilvarSettings::kCopyMainTitlesFirstAudio
                                                               : QuilvarSettings::kCopyWholeDisc,
                                   true, true, true);
    }
    // The converter's result; `smallest` learns the least target it named.
    int32_t Run(const std::filesystem::path& destination, int32_t target)
    {
        QuilvarConverter converter(analyzer, settings, nullptr);
        const int32_t result = converter.Run(destination.string().c_str(), target);
        smallest = converter.SmallestTarget();
        return result;
    }

    QuilvarAnalyzer analyzer;
    QuilvarSettings settings;
    bool added = true;
    int64_t smallest = 0;
};

// Two re-quantiser threads: the copies are many, and the test programs run beside each other and
// beside the window tests, which must not be starved.
class CopyThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        dvdengine::SetRequantThreads(2);
    }
    void TearDown() override { dvdengine::SetRequantThreads(0); }
};
