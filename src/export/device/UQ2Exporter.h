#pragma once

#include "export/device/Q2Exporter.h"

#include <cstdint>
#include <vector>

class CCFDictionary;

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

// The summary of the recordings' list: what an hour of TV material becomes with its chosen target,
// under the summary's heading. Kept until asked to compute it again.
TCFString GetRecordingsSummary(int64_t& duration, int64_t& size, bool recompute);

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
