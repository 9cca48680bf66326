#pragma once

// The one object through which the DVD-copy job driver uses the copy engine. This holds the audio
// sizing, track selection and quality estimate; sources, whole-disc copies and compilations join it.

#include "dvdengine/DVDStorage.h"
#include "dvdengine/reader/DvdCheck.h"

#include <cstdint>

namespace dvdengine {

// Words of a track selector (five 32-bit words each, as the job model's `TrackSelector`).
constexpr int kSelectorWords = 5;
constexpr int32_t kAllAudio = 255;
constexpr int32_t kAllSubPictures = -1;
// The quality estimate's default target, in sectors.
constexpr int32_t kDefaultQualityTarget = 2290000;

class CDvdTranscode {
public:
    CDvdTranscode() = default;
    virtual ~CDvdTranscode() = default;
    CDvdTranscode(const CDvdTranscode&) = delete;
    CDvdTranscode& operator=(const CDvdTranscode&) = delete;

    // Bits of the audio streams (0 to 7) that the selectors choose among the titles of the title set
    // (0: any) at the position `title` (from 1; 0: any). 255 when nothing is chosen.
    int32_t SelectAudio(const DvdCheckDisc& disc, int titleSet, int count, const int32_t* selectors, bool,
                        int title) const;
    // The same over the sub-picture streams (0 to 31); -1 when nothing is chosen.
    int32_t SelectSubPic(const DvdCheckDisc& disc, int titleSet, int count, const int32_t* selectors, bool,
                         int title) const;
    // The audio sectors one title (or, for a title outside the disc, every title) drops and keeps, and
    // its playing time. Title 0 picks the largest title and writes its number back. With bit 15 of
    // `countAndMode`, bits 8 to 14 are the kept streams; otherwise it counts the selectors.
    HRESULT CalcAudioSize(DvdCheckDisc& disc, int& title, bool, const int32_t* selectors, int countAndMode,
                          int32_t& dropped, int32_t& kept, double& seconds);
    // Audio size figures in sectors × 2: with `count` ≤ 0 one figure for the whole title; with mode bit
    // 0 eight, for the stream numbers 0 to 7; otherwise one for each of the `count` selectors that
    // `sizes` holds, stored in the selector's first word (a word that carries nothing).
    virtual HRESULT DvdGetAudioSize(DvdCheckDisc* disc, int title, int32_t* sizes, int32_t* count,
                                    uint32_t mode);
    // Quality 0 to 10 of re-quantised video for the kept audio in `target` sectors (≤ 0: the default);
    // `target` becomes what the copy needs.
    virtual HRESULT DvdTranscodeQuality(DvdCheckDisc* disc, const int32_t* selectors, int count, int title,
                                        uint32_t mode, int32_t* quality, int32_t* target);

protected:
    CFileServer fileServer{};
    CDvdCheck discChecker{};

private:
    // The audio sectors of one title split by the mask. False when the engine has no estimates.
    bool SplitTitleAudio(DvdCheckDisc& disc, int title, int32_t mask, int32_t& dropped, int32_t& kept,
                         double* seconds);
    int32_t TitleMask(const DvdCheckDisc& disc, int title, const int32_t* selectors, int count) const;
};

// The integer quality for h sectors of video per second: 0 to 9.
int32_t QualityOfRate(double h);

}  // namespace dvdengine
