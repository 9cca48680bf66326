/*
 * Registers the view classes of the toolkit with their registrars and answers their short names.
 * Two compile-time lists drive it: one holds classes registered here directly, the other holds
 * classes whose families register themselves, and is used only for names. Initialize runs the
 * whole registration once and keeps the result; RegisteredClassNames reads the lists alone and
 * needs no earlier Initialize.
 */
#include "views/toolkit/UViews.h"

#include "views/compositions/TZivaProgressView.h"
#include "views/controls/TBoxedStaticText.h"
#include "views/controls/TDividerViews.h"
#include "views/controls/V8VUMeterView.h"
#include "views/controls/V8WatermarkView.h"
#include "views/dnd/HIViewFSDropTarget.h"
#include "views/formats/TVeskoFormatsSelectorView.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/panes/TPaneView.h"
#include "views/scroll/HIClipRegionView.h"
#include "views/scroll/TScrollContainerView.h"
#include "views/scroll/TScrollingView.h"
#include "views/skins/CVesko5Button.h"
#include "views/skins/SkinnedViewClasses.h"
#include "views/skins/TCaption.h"
#include "views/skins/TSegmentView.h"
#include "views/skins/V6Button.h"
#include "views/skins/V6DisabilityView.h"
#include "views/skins/V6DrawerTitle.h"
#include "views/skins/V6FillIndicator.h"
#include "views/skins/V6Picture.h"
#include "views/skins/V6TimeDisplay.h"
#include "views/tables/TCompareTableView.h"
#include "views/tables/TTableHeaderView.h"
#include "views/text/TTextView.h"
#include "views/transitions/UWindowTransitions.h"
#include "views/wells/TCustomIconView.h"
#include "views/wells/TCustomImageView.h"
#include "views/wells/WellViewClasses.h"

#include <initializer_list>

namespace {

// The classes registered one by one, beside the families that have a registration call of their own.
// Classes that only their owner makes (drag pictures, table cells) stay out: a nib has no use for them.
template <class... T>
struct ClassList {
    // Calls every registrar in the pack and answers the first result that is not noErr.
    static OSStatus Register()
    {
        OSStatus first = noErr;
        // The braced list is evaluated in full, left to right, before the loop body first runs, so
        // a failing class does not keep those after it from being registered. Results of 0, 5, 0,
        // 7 give 5.
        for (const OSStatus status : {TViewRegistrar<T>::RegisterClass()...})
            if (first == noErr)
                first = status;
        return first;
    }
    // Takes the part after the last dot of each class ID: "com.marvok.hif.TTextView" gives
    // "TTextView".
    static QStringList Names() { return {QString::fromLatin1(T::kClassID).section(QLatin1Char('.'), -1)...}; }
};

using SingleClasses = ClassList<TContainerViewClass, TPostDrawEnablerViewClass, TScrollContainerView,
                                TPaneView, TBoxedStaticText, TVerticalDividerView, TThinVerticalDividerView,
                                THorizontalDividerView, TSplitterHelperView, V8VUMeterView, V8WatermarkView,
                                TVeskoFormatsSelectorView, TQuartzComposerView, TZivaProgressView, TTextView,
                                UWindowTransitions::TTransitionView, TTableHeaderView, TCompareTableView>;

// The families, listed here only for their names; their own calls register them.
using FamilyClasses =
    ClassList<TScrollingView, TScrollViewBorder, HIClipRegionView, V6Picture, V6Button, CVesko5Button,
              V6TimeDisplay, V6FillIndicator, V6DrawerTitle, V6DisabilityView, TCaption, TSegmentView,
              V8SegmentView, TCustomImageView, TCustomIconView>;

OSStatus RegisterAll()
{
    OSStatus first = noErr;
    // All five registrations have run by the time the first status is looked at, so one failing
    // family leaves the others usable.
    for (const OSStatus status :
         {RegisterScrollingViewClasses(), RegisterSkinnedViewClasses(), RegisterWellViewClasses(),
          HIViewFSDropTarget::RegisterClass(), SingleClasses::Register()})
        if (first == noErr)
            first = status;
    // The probe answers false where there is no OpenGL; it never throws.
    TQuartzComposerView::InitializeQuartzComposer();
    return first;
}

}  // namespace

OSStatus UViews::Initialize()
{
    // The static is initialised on the first call only, and a failure is kept like a success:
    // calling again does not retry.
    static const OSStatus sStatus = RegisterAll();
    return sStatus;
}

QStringList UViews::RegisteredClassNames()
{
    // A class added to a family's own registration must be added to FamilyClasses too, or its name
    // is missing from this list.
    QStringList names = FamilyClasses::Names() + SingleClasses::Names();
    // The drop target is in neither list, so its name is added by hand.
    names << QString::fromLatin1(HIViewFSDropTarget::kClassID).section(QLatin1Char('.'), -1);
    return names;
}
