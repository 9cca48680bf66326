#pragma once

#include "media/convert/CClosedCaptionImporter.h"

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

// Carries captions into an MPEG video elementary stream as it passes on its way to a DVD: after every
// GOP header it puts the DVD caption user data ("CC" 01 F8) with one pair of line-21 byte pairs per
// picture of the GOP, the caption's bytes on the first field and filler on the second. Pictures are
// timed by their count from the start of the stream.
class CClosedCaptionInserter {
public:
    // `frameTicks`: one picture in 90 kHz ticks.
    CClosedCaptionInserter(const std::vector<ClosedCaptionSample>& samples, int64_t frameTicks);

    // Takes the next bytes of the stream and appends to `out` what is ready to go on (a GOP is held
    // until its end is seen).
    void Put(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);
    // The end of the stream: the rest.
    void Finish(std::vector<uint8_t>& out);

    // A GOP holds at most this many captioned pictures: the count field has five bits.
    static constexpr int32_t kMaxPictures = 31;

private:
    void EmitGop(std::vector<uint8_t>& out, size_t end);
    void AppendCaptions(std::vector<uint8_t>& out, int32_t pictures);

    std::map<int64_t, std::pair<uint8_t, uint8_t>> fPairs;  // by picture number
    int64_t fPicturesBefore = 0;
    std::vector<uint8_t> fPending;  // bytes not handed on yet; a GOP from its header on
    size_t fScanned = 0;            // start codes before this are seen
    bool fInGop = false;
    int32_t fGopPictures = 0;
};
