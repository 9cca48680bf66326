#pragma once

// The analysed sources of a copy job, each held open through the copy engine's reader for as long as
// it belongs to the job, and the size questions of the job.

#include "dvdcopy/QuilvarSettings.h"
#include "dvdengine/DVDStorage.h"
#include "dvdengine/FileLayer.h"
#include "dvdengine/reader/DvdCheck.h"

#include <cstdint>
#include <memory>

// Results of the analyser.
constexpr int32_t kNoMainTitle = -11100;
constexpr int32_t kNoSource = -50;
constexpr int32_t kNotADvdStorage = -43;
constexpr int32_t kAnalysisFailed = -999;

// One open source.
class AnalyzerGlue {
public:
    // Opens and analyses the DVD-Video folder at the path; 0 with the glue, else the engine's result.
    // `damagedFile`, when given, receives the name of an information file that failed with its backup,
    // `missingFile` that of a VOB it needs that the source lacks, and `shortFile` that of a title VOB that
    // holds less than its information file describes.
    static int32_t Open(const char* sourcePath, bool deviceExport, std::unique_ptr<AnalyzerGlue>& out,
                        std::string* damagedFile = nullptr, std::string* missingFile = nullptr,
                        std::string* shortFile = nullptr);
    ~AnalyzerGlue();
    AnalyzerGlue(const AnalyzerGlue&) = delete;
    AnalyzerGlue& operator=(const AnalyzerGlue&) = delete;

    // Replaces the description's titles (longest first, main titles marked) and fills its size.
    int32_t GetDiscInfo(QuilvarDiscInfo& disc);
    // 80 plus the sectors of the title's cells; -1 for a title number outside the disc.
    int32_t CalcTitleSizeInBlocks(int titleNumber) const;
    int32_t CalcAudioSizeGlue(const TrackSelector* selectors, int count, int titleNumber, bool flag,
                              int32_t& droppedAudio, int32_t& keptAudio, double& duration);

    const char* SourcePath() const { return sourcePath.c_str(); }
    dvdengine::DvdCheckDisc& Record() { return discRecord; }
    dvdengine::IStorage* Storage() const { return storage.Get(); }

private:
    AnalyzerGlue(const char* path, bool deviceExport);

    dvdengine::CFileServer fileServer{};
    dvdengine::TComPtr<dvdengine::IStorage> storage{};
    dvdengine::CDvdCheck checker{};
    dvdengine::DvdCheckDisc discRecord{};
    std::string sourcePath{};
    bool deviceExport = false;
};

// The description of an analysed record: its usable titles, longest first, with their tracks and the
// main-title mark; every stream is a track, numbered by its place in its title.
void BuildDiscInfo(dvdengine::IDvdCheck& checker, dvdengine::DvdCheckDisc& record, QuilvarDiscInfo& disc);

class QuilvarAnalyzer {
public:
    struct Disc {
        std::shared_ptr<AnalyzerGlue> glue{};
    };

    explicit QuilvarAnalyzer(bool deviceExport_) : deviceExport(deviceExport_) {}
    ~QuilvarAnalyzer();

    // 0 when the source at the path was analysed and appended; the analyser is unchanged otherwise, but
    // for `damagedFile`, which names the information file that failed with its backup, or is empty, and
    // `missingFile`, the VOB that an information file needs and the source lacks, or empty, and for
    // `shortFile`, a title VOB cut short, or empty.
    int32_t AddDisc(const char* sourcePath);
    void RemoveDisc(int32_t i);
    int32_t GetAudioSize(const QuilvarSettings& settings, int32_t* droppedAudio, int32_t* keptAudio,
                         double* duration);
    // The sectors of source the job copies (what its copy is measured against), or a negative error.
    int32_t GetTotalSourceSize(const QuilvarSettings& settings, int32_t* keptAudio, double* duration);
    // How the job fits a target of that many sectors, as the copy plans it, beside `fixedSectors` of
    // the volume that do not shrink (CQuilvarDisc::CountFixedSectors). When the job cannot be sized,
    // `error` holds why and nothing fits.
    QuilvarCompressionInfo TrySettings(const QuilvarSettings& settings, int32_t targetSectors,
                                       int64_t fixedSectors);

    // What the copy's video may take of a target once the fixed sectors and the converter's reserves
    // are kept back: the very budget the copy's converter is given.
    static int64_t VideoRoom(int64_t targetSectors, int64_t fixedSectors);
    // The fit of a source of that many sectors beside `fixed` sectors that do not shrink.
    static QuilvarCompressionInfo FitOf(int32_t source, int64_t fixed, int32_t targetSectors);

    int32_t Count() const { return handles.Count(); }
    // Whether a source's analysis read the backup of an information file that failed its checks: its
    // files cannot then be placed on a disc as they are.
    bool ReadsBackups() const;
    // The first of `failures` that is the job's: a read of an information file whose backup a source's
    // analysis read in its place, as players do, is none. Kind None when none is.
    dvdengine::TransferFailure FirstUnmended(const std::vector<dvdengine::TransferFailure>& failures) const;
    AnalyzerGlue& Handle(int32_t i) { return *handles[i].glue; }

    TQuilvarArray<Disc> handles{};
    QuilvarDiscInfoList discs{};
    bool deviceExport = false;
    std::string damagedFile{};
    std::string missingFile{};
    std::string shortFile{};
};
