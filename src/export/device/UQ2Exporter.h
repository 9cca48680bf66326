#pragma once

#include "export/device/Q2Exporter.h"

#include <cstdint>
#include <functional>
#include <vector>

class CCFDictionary;
class CProgressIndicator;
class IQ2ExportDocument;
class IQuilvarJob;
class QWidget;

// The device targets of the program: one list for DVD titles and one for recordings, each with the
// target chosen in it, kept in the preferences. Main thread only.
namespace UQ2Exporter {

// Makes both lists once; later calls do nothing.
void Initialize();
const std::vector<Q2Exporter*>& GetExporters(bool tivo);
// A code that is no target changes nothing.
void SelectExportFormat(Q2ExportFormat format, bool tivo);
// 1-based; other indexes change nothing.
void SelectExporterIndex(int32_t index, bool tivo);
// 1-based: the chosen target's place, 1 when none is chosen, 0 for an empty list.
int32_t GetSelectedIndex(bool tivo);
Q2Exporter* GetSelectedExporter(bool tivo);
Q2Exporter* FindExporter(Q2ExportFormat format, bool tivo);

// The list's choices as a dictionary, for a sheet that may be cancelled.
void SaveState(CCFDictionary& state, bool tivo);
void RestoreState(const CCFDictionary& state, bool tivo);

// The summary of a list's chosen target under the summary's heading: for the DVD titles what the
// document's source becomes, for recordings what an hour of TV material becomes (the document is
// not read). Kept until asked to compute it again.
TCFString GetSummary(IQ2ExportDocument* document, bool tivo, int64_t& duration, int64_t& size,
                     bool recompute);
TCFString GetRecordingsSummary(int64_t& duration, int64_t& size, bool recompute);
// Computes the summary again, unless an export runs, and marks the document's copy of it current.
void ForceSummaryUpdate(IQ2ExportDocument& document, bool tivo);

// The settings sheet, which lives with the windows: true when the user confirmed it.
using SettingsSheetRunner =
    std::function<bool(IQ2ExportDocument& document, QWidget* window, bool exportButton, bool tivo)>;
void SetSettingsSheetRunner(SettingsSheetRunner runner);
// Unimplemented until a runner is set.
bool RunSettingsSheet(IQ2ExportDocument& document, QWidget* window, bool exportButton, bool tivo);
// Runs the sheet, then exports the jobs' titles with the target chosen, or the document's video files
// when there are no jobs. The quiet cancel when the sheet is cancelled; false when no target is chosen.
bool DoDeviceExport(IQ2ExportDocument& document, CProgressIndicator* progress,
                    const std::vector<IQuilvarJob*>& jobs);
// The export of DoDeviceExport once the sheet is confirmed, with the DVD titles' chosen target.
bool ExportWithSelectedExporter(IQ2ExportDocument& document, CProgressIndicator* progress,
                                const std::vector<IQuilvarJob*>& jobs);

bool IsExporting();
// Marks an export running for the guard's life.
class StExporting {
public:
    StExporting();
    ~StExporting();

private:
    bool fSaved;
};

// Forgets both lists, for tests that start over with other preferences.
void Dispose();

}  // namespace UQ2Exporter
