/*
 * Registers the skinned view classes in one call and reports the earliest failure.
 */
#include "views/skins/SkinnedViewClasses.h"

#include "views/skins/CVesko5Button.h"
#include "views/skins/TCaption.h"
#include "views/skins/TSegmentView.h"
#include "views/skins/V6Button.h"
#include "views/skins/V6DisabilityView.h"
#include "views/skins/V6DrawerTitle.h"
#include "views/skins/V6FillIndicator.h"
#include "views/skins/V6Picture.h"
#include "views/skins/V6TimeDisplay.h"

OSStatus RegisterSkinnedViewClasses()
{
    // Keeps the first error while the loop runs on. The registrations have all run by then,
    // because the list is built before the first pass, so one failing class does not keep the
    // later ones from being registered.
    OSStatus first = noErr;
    for (const OSStatus status :
         {TViewRegistrar<V6Picture>::RegisterClass(), TViewRegistrar<V6Button>::RegisterClass(),
          TViewRegistrar<CVesko5Button>::RegisterClass(), TViewRegistrar<V6TimeDisplay>::RegisterClass(),
          TViewRegistrar<V6FillIndicator>::RegisterClass(), TViewRegistrar<V6DrawerTitle>::RegisterClass(),
          TViewRegistrar<V6DisabilityView>::RegisterClass(), TViewRegistrar<TCaption>::RegisterClass(),
          TViewRegistrar<TSegmentView>::RegisterClass(), TViewRegistrar<V8SegmentView>::RegisterClass()})
        if (first == noErr)
            first = status;
    return first;
}
