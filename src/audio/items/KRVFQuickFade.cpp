#include "audio/items/KRVFQuickFade.h"

namespace {

constexpr KDuration Seconds(double seconds)
{
    return KDuration{seconds * KDuration::kTicksPerSecond};
}

// A fade-in rises gently and a fade-out falls away the same way, so that neither sounds abrupt; the two
// sides of a crossfade are straight lines that always add up to the full level.
constexpr double kEdgeCurve = 2.0;
constexpr double kCrossCurve = 0.0;

}  // namespace

const std::array<KRVFQuickFade, 3> KRVFQuickFade::sStandardFadeins{
    {{Seconds(1), kEdgeCurve}, {Seconds(3), kEdgeCurve}, {Seconds(5), kEdgeCurve}}};
const std::array<KRVFQuickFade, 5> KRVFQuickFade::sStandardCrossfades{{{Seconds(0.5), kCrossCurve},
                                                                       {Seconds(1), kCrossCurve},
                                                                       {Seconds(2), kCrossCurve},
                                                                       {Seconds(3), kCrossCurve},
                                                                       {Seconds(5), kCrossCurve}}};
const std::array<KRVFQuickFade, 3> KRVFQuickFade::sStandardFadeouts{
    {{Seconds(2), kEdgeCurve}, {Seconds(5), kEdgeCurve}, {Seconds(10), kEdgeCurve}}};
