/*
 * Tries both registrations even when the first one fails, and returns the image well's error
 * before the icon's.
 */
#include "views/wells/WellViewClasses.h"

#include "views/wells/TCustomIconView.h"
#include "views/wells/TCustomImageView.h"

OSStatus RegisterWellViewClasses()
{
    const OSStatus image = TViewRegistrar<TCustomImageView>::RegisterClass();
    const OSStatus icon = TViewRegistrar<TCustomIconView>::RegisterClass();
    return image != noErr ? image : icon;
}
