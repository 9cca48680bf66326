#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/CVeskoExportThread.h"

#include <cstdint>

class CSoundFileExporter;

// Pulls the decoded sound from the data source block by block and pushes it into the exporter, which
// encodes and writes it. Any answer of the data source other than data or its end ends the export with
// that answer; a cancel or a failure removes the file.
class CSoundFileExportThread : public CVeskoExportThread {
public:
    CSoundFileExportThread(CSoundFileExporter* exporter, CMediaConverter* job);
    // For a thread fed without a job: the target and the settings are given.
    CSoundFileExportThread(CSoundFileExporter* exporter, const TFSSpec& target,
                           const TMediaSettingsSystem& settings);

    void Initialize() override {}
    void Export() override;
    // Removes the file of an export that did not finish; nothing after a finished one.
    void Finalize() override;

    // -128 when the export is cancelled, else 0 after showing the share done.
    int32_t UpdateProgress();

private:
    CSoundFileExporter* fSoundExporter = nullptr;
    TFSSpec fTarget;
    int64_t fDuration = 0;
    int64_t fPosition = 0;
};
