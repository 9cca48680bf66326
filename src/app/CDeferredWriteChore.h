#pragma once

#include "framework/app/CChore.h"
#include "recording/WriteOptions.h"

#include <cstdint>
#include <memory>

class CVeskoDoc;

// A write asked for by a script: it runs after the script's request was answered, and its result
// goes to the document's write reporter (0 on success) once the write is over.
class CDeferredWriteChore : public CChore {
public:
    CDeferredWriteChore(CVeskoDoc& document, const tWriteOptions& options);
    void Perform(int32_t* maxSleep) override;
    const tWriteOptions& GetOptions() const { return fOptions; }

private:
    CVeskoDoc& fDocument;
    // A document closed before the chore's turn has nothing left to write and nobody to tell.
    std::weak_ptr<const int> fDocumentLife;
    tWriteOptions fOptions;
};

// Quits the program once the current event is over.
class CQuitAppChore : public CChore {
public:
    void Perform(int32_t* maxSleep) override;
};

// The texts of the document's write entries (string list 8180).
namespace writeentries {
constexpr int16_t kList = 8180;
constexpr int16_t kNoTapeRecorder = 1;
constexpr int16_t kNoHardDiskRecorder = 2;
constexpr int16_t kNoReceivedProjects = 3;
constexpr int16_t kSpannedImagePart = 4;
constexpr int16_t kTestImageTitle = 5;
constexpr int16_t kNoDataDiscs = 6;
constexpr int16_t kSavingImage = 7;
constexpr int16_t kTestWriteDone = 8;
}  // namespace writeentries
