#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "export/tracks/TrackExportFormat.h"

#include <cstdint>
#include <memory>

class CBigFile;
class CDisc;
class CProgressIndicator;
class CTrack;
class CTrackOutputFile;

// Hands a finished export to another application.
class ITrackExportLauncher {
public:
    virtual ~ITrackExportLauncher() = default;
    virtual bool CanLaunch() = 0;
    virtual int32_t DoLaunch(const TFSSpec& file, const TCFString& title) = 0;
};

// Writes one track of a disc project (a track of an audio CD or a sound of the project) into a sound
// file. The base owns what does not depend on the format: the target, the factory, unique names, the
// chunk ring and the threads of one export, and the finished file's move onto the target.
class CTrackExporter {
public:
    CTrackExporter(TrackExportFormat format, const TFSSpec& target);
    virtual ~CTrackExporter();
    CTrackExporter(const CTrackExporter&) = delete;
    CTrackExporter& operator=(const CTrackExporter&) = delete;

    // The exporter of a format code; -50 for a code that has none.
    static std::unique_ptr<CTrackExporter> CreateExporter(TrackExportFormat format, const TFSSpec& target);

    // Shows the format's options; true when the user confirmed a change.
    virtual bool EditSettings(CDisc* disc, CTrack* track);
    // The save panel's summary of the output.
    virtual TCFString GetDescription();
    virtual bool CheckAvailability() { return true; }
    // The base name with the format's extension.
    virtual TCFString GetSuffixedName(const TCFString& baseName) = 0;

    // Replaces the target by a free name in its folder, made of the base name (a single component
    // whatever the name holds) and the extension: "Name[1].wav" when "Name.wav" is taken.
    void MakeUniqueTargetFSSpec(const TCFString& baseName);
    // Exports one track on a worker thread while the calling main thread serves events. The new file takes
    // the target's name only when it is whole: a failure or a cancel leaves no new file and an old one of
    // that name as it was. A target that is the track's own source file is refused (-50).
    void ExtractTrack(CDisc* disc, CTrack* track, CProgressIndicator* progress);

    TrackExportFormat GetFormat() const { return fFormat; }
    const TFSSpec& GetTarget() const { return fTarget; }
    void SetTarget(const TFSSpec& target) { fTarget = target; }
    void SetLauncher(ITrackExportLauncher* launcher) { fLauncher = launcher; }
    ITrackExportLauncher* GetLauncher() const { return fLauncher; }

protected:
    // Encodes the whole track into the output file; runs on the worker thread.
    virtual void ExportTrack() = 0;
    // Called on the main thread once the file is written and closed, before it takes the target's name.
    virtual void FinishOutput(const TFSSpec& written);

    // The output file, made aside; -38 outside ExportTrack.
    CBigFile& OpenOutput(uint32_t creator, uint32_t type);
    CBigFile& Output();
    // The track's CD-Text title (0) or performer (1), and the disc's album title.
    TCFString TrackText(int32_t item) const;
    TCFString AlbumTitle() const;
    int64_t TrackSectors() const;

    TrackExportFormat fFormat = 0;
    TFSSpec fTarget;
    CDisc* fDisc = nullptr;
    CTrack* fTrack = nullptr;
    ITrackExportLauncher* fLauncher = nullptr;
    CProgressIndicator* fProgress = nullptr;

private:
    void RefuseSourceAsTarget();
    // ExtractTrack without its log.
    void WriteTrack(CDisc* disc, CTrack* track, CProgressIndicator* progress);
    int32_t ExecuteLauncher();

    std::unique_ptr<CTrackOutputFile> fOutput;
};
