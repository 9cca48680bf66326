#pragma once

// Pictures coded in BT.2020 colour, with the standard transfer or as HDR with the PQ or HLG transfer,
// brought to the BT.709 primaries and transfer that the standard-definition targets and previews show:
// decoded to linear light, their primaries converted, HDR tone mapped so that highlights roll off
// instead of clipping, and coded again. The picture arrives as 16-bit RGB already scaled to its target,
// so the work is done once per target pixel.

extern "C" {
struct AVFrame;
struct AVStream;
}

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media {

// Whether a picture's colour is BT.2020 or HDR: shown as BT.601 or BT.709 without conversion it looks
// washed out and dim.
bool IsWideColour(const AVFrame& frame);

class WideColourMap {
public:
    // The tables for this picture's transfer, made again only when it changes. The brightest light of
    // the master is taken from the stream's or the picture's metadata, 1000 cd/m2 without any.
    void Prepare(const AVFrame& frame, const AVStream* stream);
    // Maps rows of RGB48 (three native 16-bit values a pixel, BT.2020 and the source's transfer) in
    // place to BT.709 primaries and transfer.
    void Map(uint16_t* pixels, int width, int height, std::ptrdiff_t rowBytes) const;
    // The brightest light the tone map takes, relative to standard white (100 cd/m2).
    double Peak() const { return fPeak; }

private:
    int fTransfer = -1;
    double fPeak = 1;
    bool fHDR = false;
    bool fHybridLogGamma = false;
    std::vector<float> fLinear;    // each 16-bit coded value in linear light, 1 = standard white
    std::vector<uint16_t> fCoded;  // linear light 0..1 in 65536 steps, coded for a BT.709 display
};

}  // namespace platform::media
