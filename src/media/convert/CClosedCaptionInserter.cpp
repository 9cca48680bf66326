/*
 * Spreads caption byte pairs over picture numbers, then weaves them into a video stream handed
 * over in pieces of any size. The constructor fills the pair table; Put scans for start codes and
 * holds back each GOP until the next GOP, sequence header or sequence end code, because the
 * picture count written ahead of the pictures is known only then. Finish must follow the last Put
 * to release what is still held.
 */
#include "media/convert/CClosedCaptionInserter.h"

#include <algorithm>

namespace {

constexpr uint8_t kPictureCode = 0x00;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGopCode = 0xB8;
constexpr size_t kGopHeaderBytes = 8;  // the start code and 27 bits of time code and flags
constexpr uint8_t kCaptionHeader[] = {0x00, 0x00, 0x01, 0xB2, 'C', 'C', 0x01, 0xF8};
constexpr uint8_t kFirstFieldFirst = 0x80;
constexpr uint8_t kFirstFieldMarker = 0xFF;
constexpr uint8_t kSecondFieldMarker = 0xFE;
constexpr uint8_t kFiller = 0x80;  // a null byte with odd parity
constexpr int64_t kCaptionFrameTicks = 3003;

}  // namespace

CClosedCaptionInserter::CClosedCaptionInserter(const std::vector<ClosedCaptionSample>& samples,
                                               int64_t frameTicks)
{
    // Without a positive picture length nothing is scheduled, which also keeps the division below
    // from a zero divisor.
    if (frameTicks <= 0)
        return;
    for (const ClosedCaptionSample& sample : samples)
        for (size_t k = 0; k + 1 < sample.data.size(); k += 2) {
            const int64_t time = sample.time + int64_t(k / 2) * kCaptionFrameTicks;
            // Rounds to the nearest picture. At 3600 ticks a picture, the pairs at 9009 and 12012
            // ticks both round to picture 3, so the second moves on to picture 4.
            const int64_t picture = (time + frameTicks / 2) / frameTicks;
            // A later caption that lands on a taken picture goes on the next free one, so none is lost.
            int64_t at = std::max<int64_t>(picture, 0);
            while (fPairs.count(at))
                ++at;
            fPairs[at] = {sample.data[k], sample.data[k + 1]};
        }
}

void CClosedCaptionInserter::Put(std::span<const uint8_t> bytes, std::vector<uint8_t>& out)
{
    fPending.insert(fPending.end(), bytes.begin(), bytes.end());
    size_t i = fScanned;
    // A start code needs four bytes to be recognised; one cut off by the end of this piece is
    // found on the next call, as scanning resumes at fScanned.
    while (i + 3 < fPending.size()) {
        if (fPending[i] != 0 || fPending[i + 1] != 0 || fPending[i + 2] != 1) {
            ++i;
            continue;
        }
        const uint8_t code = fPending[i + 3];
        if (code == kGopCode || code == kSequenceHeaderCode || code == kSequenceEndCode) {
            if (fInGop) {
                // EmitGop removes everything before the code just found, which then lies at index
                // 0.
                EmitGop(out, i);
                i = 0;
            } else {
                out.insert(out.end(), fPending.begin(), fPending.begin() + ptrdiff_t(i));
                fPending.erase(fPending.begin(), fPending.begin() + ptrdiff_t(i));
                i = 0;
            }
            // Must follow EmitGop, which clears the flag: a GOP code that ends one GOP also opens
            // the next.
            fInGop = code == kGopCode;
            fGopPictures = 0;
        } else if (code == kPictureCode && fInGop) {
            ++fGopPictures;
        }
        i += 4;
    }
    fScanned = i;
    if (!fInGop && fPending.size() > 3) {
        // Outside a GOP nothing is held back but what may be the start of a start code.
        const size_t keep = 3;
        const size_t give = fPending.size() - keep;
        out.insert(out.end(), fPending.begin(), fPending.begin() + ptrdiff_t(give));
        fPending.erase(fPending.begin(), fPending.begin() + ptrdiff_t(give));
        // Keeps a code already matched from being matched again in the three bytes held. With 10
        // bytes pending and a code at 6, the scan stands at 10, 7 bytes go out and it resumes at
        // 3.
        fScanned = fScanned > give ? fScanned - give : 0;
    }
}

void CClosedCaptionInserter::Finish(std::vector<uint8_t>& out)
{
    if (fInGop)
        EmitGop(out, fPending.size());
    out.insert(out.end(), fPending.begin(), fPending.end());
    fPending.clear();
    fScanned = 0;
    fInGop = false;
}

void CClosedCaptionInserter::EmitGop(std::vector<uint8_t>& out, size_t end)
{
    const size_t header = std::min(end, kGopHeaderBytes);
    out.insert(out.end(), fPending.begin(), fPending.begin() + ptrdiff_t(header));
    // A GOP cut short within its header, or one without pictures, passes through unchanged.
    if (header == kGopHeaderBytes && fGopPictures > 0)
        AppendCaptions(out, std::min(fGopPictures, kMaxPictures));
    out.insert(out.end(), fPending.begin() + ptrdiff_t(header), fPending.begin() + ptrdiff_t(end));
    fPending.erase(fPending.begin(), fPending.begin() + ptrdiff_t(end));
    // Adds the full count, not the capped one, so later GOPs still look up their pairs by the
    // right picture number.
    fPicturesBefore += fGopPictures;
    fGopPictures = 0;
    fInGop = false;
}

void CClosedCaptionInserter::AppendCaptions(std::vector<uint8_t>& out, int32_t pictures)
{
    out.insert(out.end(), std::begin(kCaptionHeader), std::end(kCaptionHeader));
    // The count sits above the lowest bit: 15 pictures give 0x80 | 0x1E, or 0x9E.
    out.push_back(uint8_t(kFirstFieldFirst | (pictures << 1)));
    for (int32_t p = 0; p < pictures; ++p) {
        const auto found = fPairs.find(fPicturesBefore + p);
        out.push_back(kFirstFieldMarker);
        out.push_back(found != fPairs.end() ? found->second.first : kFiller);
        out.push_back(found != fPairs.end() ? found->second.second : kFiller);
        out.push_back(kSecondFieldMarker);
        out.push_back(kFiller);
        out.push_back(kFiller);
    }
}
