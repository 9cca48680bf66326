#pragma once

// Runs one DVD-copy job: the sources of an analyser and a job description become calls of the copy
// engine's front end that write a VIDEO_TS folder into a destination within a target size. One source
// copied whole (copy mode 0 or 1) keeps its menus; every other job is compiled title by title.

#include "dvdcopy/CDvdTranscode.h"
#include "dvdcopy/QuilvarAnalyzer.h"
#include "dvdcopy/QuilvarSettings.h"
#include "dvdengine/FileLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results of the converter, besides those of the engine that pass through.
constexpr int32_t kConverterBusy = -50;  // another job runs, no source, or a glue used after its run
constexpr int32_t kConverterBadDestination = -37;
constexpr int32_t kConverterCancelled = -12091;
constexpr int32_t kConverterFailed = -12095;
constexpr int32_t kConverterUnexpected = -999;

// The longest destination or source path handed to the engine, in bytes or characters.
constexpr size_t kConverterPathLimit = 4095;

// Receives the engine's progress; the transcoder thread derives from it.
class MacProgress {
public:
    MacProgress() = default;
    MacProgress(const MacProgress&) = delete;
    MacProgress& operator=(const MacProgress&) = delete;

    virtual void SetMax(uint32_t) {}
    // True to go on, false to stop the job.
    virtual bool SetCurrent(uint32_t) { return true; }
    virtual void SetCompressionRate(uint32_t) {}
    virtual ~MacProgress() = default;
    virtual void Release() {}

    // The engine's progress callback; `user` is the `MacProgress`. 1 goes on, 0 stops.
    static int32_t StaticProc(void* user, int32_t current, int32_t max, void* data, int32_t flags);

private:
    uint32_t lastMax = 0;
};

// The descriptors the engine's file layer opens while a whole-disc copy runs; what the engine leaves
// open when the copy ends or fails is closed when the closer goes. One closer is registered at a time.
class QuilvarFileCloser {
public:
    // Registers itself when no closer is registered.
    QuilvarFileCloser();
    // Unregisters itself, then closes every descriptor still listed.
    ~QuilvarFileCloser();
    QuilvarFileCloser(const QuilvarFileCloser&) = delete;
    QuilvarFileCloser& operator=(const QuilvarFileCloser&) = delete;

    // The descriptor's position in the list, or -1.
    int32_t Find(int fd) const;
    bool IsRegistered() const;

private:
    friend void QuilvarLibOpenedFD(int fd);
    friend void QuilvarLibClosedFD(int fd);

    std::vector<int32_t> descriptors{};
};

// Called by the engine's file layer for every descriptor it opens and closes.
void QuilvarLibOpenedFD(int fd);
void QuilvarLibClosedFD(int fd);

// The engine objects of one compilation.
class CompilerDVDGlue;

class CompilationGlue {
public:
    // Throws an int32_t when the compilation cannot begin.
    CompilationGlue(MacProgress* progress, const char* destinationPath);
    ~CompilationGlue();
    CompilationGlue(const CompilationGlue&) = delete;
    CompilationGlue& operator=(const CompilationGlue&) = delete;

    // 0, kConverterBusy once the compilation has run, or an engine code.
    int32_t AddTitle(const CompilerDVDGlue& source, int titleNumber, const TrackSelector* audio,
                     int audioCount, const TrackSelector* subtitles, int subtitleCount);
    // The engine's result, or kConverterBusy when the compilation has already run.
    int32_t Transcode(int32_t targetSectors, uint32_t flags);

    // Cancels a compilation that never ran and deletes the cached titles; the destructor does it too.
    // The engine wants this done before the sources close.
    void ReleaseTitles();

    dvdcopy::CDvdTranscode& Transcoder() { return *transcoder; }

private:
    std::unique_ptr<dvdcopy::CDvdTranscode> transcoder{};
    std::wstring destination{};
    std::vector<void*> cachedTitles{};
    void* compilation = nullptr;
    bool done = false;
};

// One source opened inside a compilation.
class CompilerDVDGlue {
public:
    static constexpr int kMaxMainTitles = 256;

    // Throws an int32_t when the source cannot be opened.
    CompilerDVDGlue(CompilationGlue& compilation, AnalyzerGlue& source);
    ~CompilerDVDGlue();
    CompilerDVDGlue(const CompilerDVDGlue&) = delete;
    CompilerDVDGlue& operator=(const CompilerDVDGlue&) = delete;

    dvdcopy::DvdHandle* Dvd() const { return dvd; }
    AnalyzerGlue& Source() const { return source; }

private:
    CompilationGlue& compilation;
    AnalyzerGlue& source;
    dvdcopy::DvdHandle* dvd = nullptr;
    int32_t mainTitleCount = 0;
    int32_t mainTitles[kMaxMainTitles] = {};
};

// The whole-disc road: needs no open source.
// `smallestTarget`, when given, learns the least target that would hold a job that does not fit, and
// `failedFile` the engine's name of the file behind a failure (empty when it named none).
int32_t TranscodeFullDiscGlue(MacProgress* progress, const char* sourcePath, const char* destinationPath,
                              int32_t targetSectors, const TrackSelector* audio, int audioCount,
                              const TrackSelector* subtitles, int subtitleCount, uint32_t flags,
                              int64_t* smallestTarget = nullptr, std::string* failedFile = nullptr);

class QuilvarConverter {
public:
    // The analyser must outlive every run and must not change during one.
    QuilvarConverter(const QuilvarAnalyzer& analyzer, const QuilvarSettings& settings, MacProgress* progress);

    // Writes the job into `destinationFolder`/VIDEO_TS (a UTF-8 path) within `targetSectors`. 0 on
    // success; kConverterBusy while another run is active anywhere in the process or without a source;
    // kConverterCancelled, kConverterFailed, or another code of the engine.
    int32_t Run(const char* destinationFolder, int32_t targetSectors);
    // After a run that failed because the job does not fit its target: the least target, in sectors,
    // that would hold it, as measured before anything was written; 0 when not known.
    int64_t SmallestTarget() const { return smallestTarget; }
    // After a failed run: the engine's name of the file behind the failure, empty when it named none.
    const std::string& FailedFile() const { return failedFile; }

private:
    int32_t RunWholeDisc(const std::string& destination, int32_t targetSectors, int32_t mode);
    int32_t RunCompilation(const std::string& destination, int32_t targetSectors);

    MacProgress* progress = nullptr;
    const QuilvarAnalyzer* analyzer = nullptr;
    QuilvarSettings settings{};
    int64_t smallestTarget = 0;
    std::string failedFile{};
};

// The engine's stopped and failed codes as the application's; every other value stays.
int32_t MapEngineResult(int32_t result);
