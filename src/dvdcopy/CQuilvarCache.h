#pragma once

// The cache of sources of one copy job: the sources the user added, analysed, with their sizes, the job
// settings kept in step with them, the class of conversion the job needs for the blank in the recorder
// (else for one DVD layer) and the job's summary. CQuilvarDetails is the job as the disc objects take it
// before a write.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "dvdcopy/QuilvarAnalyzer.h"
#include "dvdcopy/QuilvarSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A byte count of a copy.
struct CQuilvarTargetSize {
    int64_t bytes = 0;

    CQuilvarTargetSize() = default;
    explicit CQuilvarTargetSize(int64_t b) : bytes(b) {}
    auto operator<=>(const CQuilvarTargetSize&) const = default;
};

// One DVD layer.
constexpr int64_t kSingleLayerBytes = 4700000256;
constexpr int32_t kSingleLayerSectors = 2294922;
// The sectors free on the medium in the recorder, which a copy is written on and so fitted to: a DVD
// medium with room, as the write takes it; 0 when the recorder holds none (or there is no recorder).
int32_t BlankSectorsInRecorder();

// The message that refuses a source of another video standard than the job's.
constexpr int16_t kMessageMixedStandards = 179;
// What a source counts above its analysed DVD-Video files.
constexpr int64_t kSourceOverheadBytes = 5242880;

class CQuilvarDetails {
public:
    struct Source {
        Source() = default;
        Source(const TFSSpec& source, int dvdromSectors, const CQuilvarTargetSize& originalSize);
        bool operator==(const Source& other) const;

        TFSSpec source;
        int32_t dvdromContentSectors = 0;
        CQuilvarTargetSize originalSize;
    };

    explicit CQuilvarDetails(bool deviceExport);
    virtual ~CQuilvarDetails() = default;
    CQuilvarDetails(const CQuilvarDetails&) = default;
    CQuilvarDetails& operator=(const CQuilvarDetails&) = default;

    // Nothing for an index outside the sources; else the source and its disc in the settings go.
    void RemoveSource(int i);
    int64_t GetTotalCachedOrigSize() const;
    int32_t SourceCount() const { return static_cast<int32_t>(sources.size()); }

    // The conversion, the compression switch and the sources; the settings are not compared.
    bool operator!=(const CQuilvarDetails& other) const;
    bool operator==(const CQuilvarDetails& other) const { return !(*this != other); }

    QuilvarSettings settings;
    QuilvarCompressionInfo::Conversion conversion = QuilvarCompressionInfo::kConversionPartialFits;
    bool compressionDisabled = false;
    std::vector<Source> sources;
};

class CQuilvarCache : public CQuilvarDetails {
public:
    explicit CQuilvarCache(bool deviceExport);
    ~CQuilvarCache() override;
    CQuilvarCache(const CQuilvarCache&) = delete;
    CQuilvarCache& operator=(const CQuilvarCache&) = delete;

    // A valid, existing folder that holds an item "VIDEO_TS.IFO".
    static bool IsValidVideoTSSpec(const TFSSpec& folder);
    // Turns a folder that holds a usable VIDEO_TS folder into that folder; false, unchanged, when it
    // neither is nor holds one. Never throws.
    static bool NormalizeVideoTSSpec(TFSSpec* folder);
    // The folder or volume that holds a folder.
    static TFSSpec HoldingFolder(const TFSSpec& folder);
    // The name of the folder or volume that holds a VIDEO_TS folder; empty for an unusable one. A
    // volume goes by its label, not by the folder it is mounted on.
    static TCFString GetDisplayNameForVideoTSSpec(const TFSSpec& folder);
    // The label of the volume whose root `folder` is; empty for any other folder and for the system's
    // root.
    static std::string VolumeLabelAt(const TFSSpec& folder);

    // Analyses and appends a source; true when it joined the job. A source that cannot be added leaves
    // no trace and answers false; its error is shown unless `quiet` and the analyser found no main title.
    // A DVD job takes video of one standard only: a source of another is refused with a message that
    // names both discs.
    bool AddSource(const TFSSpec& source, bool quiet, int dvdromSectors);
    // Posts the message that names the file behind an analysis's failure `code`: an information file
    // damaged with its backup, a VOB one needs that is missing, or a title VOB cut short. False, posting
    // nothing, otherwise. With the place that raised the failure, the message shows it in its details.
    static bool ReportNamedFailure(int32_t code, const std::string& damaged, const std::string& missing,
                                   const std::string& shortened, const std::string& place = {});
    // Analyses the source again and, when it no longer opens for a file that can be named, posts that
    // message: a source that went bad after it was added fails where it is laid out or read, which
    // `place` names.
    static bool ReportDamagedSource(const TFSSpec& source, const std::string& place = {});
    // Whether the last source that could not be added has had its error shown, so that nobody shows
    // another for the same failure.
    bool FailureShown() const { return fFailureShown; }
    void ForgetFailure() { fFailureShown = false; }
    // Removes a source and recomputes what the job needs.
    void RemoveSource(int i);
    void SetQuilvarSettings(const QuilvarSettings& settings);
    // The settings a copy made now would use.
    const QuilvarSettings& GetAdjustedSettings() const;
    QuilvarCompressionInfo::Conversion DetermineNeededConversion() const;
    // The sectors of the copy's volume that no shrink makes smaller, measured as the copy measures them
    // (CQuilvarDisc::CountFixedSectors) for the sources and the job's choice of content.
    int64_t FixedSectors(const QuilvarSettings& job) const;
    void UpdateSummary();

    const TFSSpec& GetVideoTSSpec(int i) const { return sources[static_cast<size_t>(i)].source; }
    bool HaveAnyValidSource() const { return !sources.empty(); }
    QuilvarAnalyzer* GetAnalyzer() const { return fAnalyzer.get(); }
    const TCFString& GetSummary() const { return fSummary; }
    const QuilvarSettings& GetFullSettings() const { return fFullSettings; }

private:
    // The index of a source whose video is of another standard than the disc's; -1 when none is.
    int32_t DiscOfOtherStandard(const QuilvarDiscInfo& disc) const;
    void RebuildFullSettings();
    // The DVD-ROM content a job of one source copies beside VIDEO_TS; none with several.
    void UpdateDVDROMContent();

    QuilvarSettings fFullSettings;
    TCFString fSummary;
    std::unique_ptr<QuilvarAnalyzer> fAnalyzer;
    bool fDeviceExport = false;
    int32_t fDVDROMContentSectors = 0;
    bool fFailureShown = false;
    // The last FixedSectors measured, and what it was measured for.
    mutable std::string fFixedKey;
    mutable int64_t fFixedSectors = 0;
};
