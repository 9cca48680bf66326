#pragma once

#include "core/types/TFSSpec.h"
#include "media/convert/CVeskoExportThread.h"

#include <cstdint>
#include <vector>

class CDivXExporter;
namespace platform::media {
class MovieExportComponent;
}

// Writes one DivX file: pulls the job's pictures and samples by time from the data source and hands
// them to the export component set up for AVI with 'DX50' video and MP3 sound. The file is written
// aside in the target's folder and renamed onto the target only when whole, so a failed or cancelled
// export leaves no new file and an older target as it was; a target that is one of the item's files,
// or whose path is too long, is refused before anything is written.
class CDivXExportThread : public CVeskoExportThread {
public:
    CDivXExportThread(CDivXExporter* exporter, CMediaConverter* job);

    void Initialize() override;
    void Export() override;
    void Finalize() override {}

private:
    CDivXExporter* fDivXExporter = nullptr;
    TFSSpec fTarget;
    int64_t fDuration = 0;
    int32_t fFrameRate = 0;  // frames per 1000 s
    int32_t fSampleRate = 0;
    bool fUseAudio = false;
};
