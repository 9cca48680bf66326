/*
 * Places two neighbouring items on one shared timeline for their crossfade, with the first item
 * starting at 0. GetJointInfo fetches an item's record through the virtual call or from the source
 * set on it, and ExtractInfo turns the two records into one track record per side. Time positions
 * are computed in doubles from the tick counts.
 */
#include "audio/items/CSoundItemBase.h"

#include "audio/items/KRVFTrackInfo.h"

CSoundItemBase::JointInfo CSoundItemBase::GetJointInfo() const
{
    if (fJointInfoSource)
        return fJointInfoSource->PrepareJointInfo();
    return JointInfo();
}

void CSoundItemBase::ExtractInfo(KRVFTrackInfo& first, KRVFTrackInfo& second, KDuration& firstTrim,
                                 KDuration& secondTrim, const TRackPtr<CSoundItemBase>& firstItem,
                                 const TRackPtr<CSoundItemBase>& secondItem)
{
    const JointInfo one = firstItem ? firstItem->GetJointInfo() : JointInfo();
    const JointInfo two = secondItem ? secondItem->GetJointInfo() : JointInfo();

    const double length1 = one.length.ticks;
    first = KRVFTrackInfo();
    first.windowStart = KDuration{0};
    first.windowEnd = one.length;
    // Fade-out times count from the item's end, so with a length of 1000 a start of -200 lands at
    // 800.
    first.fadeStart = KDuration{length1 + one.fades.fadeOutStart.ticks};
    first.fadeEnd = KDuration{length1 + one.fades.fadeOutEnd.ticks};
    first.gains = one.gains;
    first.curve = one.fades.fadeOutCurve;
    first.outgoing = 1;
    first.circular = one.fades.fadeOutCircular;

    // The second item comes in where the first's overlap with it begins.
    const double start2 = length1 - one.nextOverlap.ticks;
    second = KRVFTrackInfo();
    // With a first length of 1000 and an overlap of 300, a second item of 500 spans 700 to 1200;
    // its fade-in times count from 700.
    second.windowStart = KDuration{start2};
    second.windowEnd = KDuration{start2 + two.length.ticks};
    second.fadeStart = KDuration{start2 + two.fades.fadeInStart.ticks};
    second.fadeEnd = KDuration{start2 + two.fades.fadeInEnd.ticks};
    second.gains = two.gains;
    second.curve = two.fades.fadeInCurve;
    second.outgoing = 0;
    // Two circular shapes would not add up to a steady level: the fade-out's wins.
    second.circular = one.fades.fadeOutCircular ? 0 : two.fades.fadeInCircular;

    firstTrim = firstItem ? one.trimStart : KDuration{0};
    secondTrim = secondItem ? two.trimStart : KDuration{0};
}
