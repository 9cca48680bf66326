/*
 * Turns a class name from a dialog's item list into a new pane object by looking it up in one
 * compile-time table that pairs names with maker functions. The list of names handed out is built
 * from that same table, so the two cannot drift apart and a further class needs only one more row.
 * A name without a row yields null, which the caller has to handle. No state is kept here; Install
 * registers the lookup with UAddDITLItems, through which the dialog builder reaches it.
 */
#include "mainwindow/UPaneFactory.h"

#include "framework/controls/CArrowPopupPane.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CEditTextControl.h"
#include "framework/controls/CRadioGroupPane.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/dialogs/CDialogText.h"
#include "framework/dialogs/CIntegerText.h"
#include "framework/dialogs/UAddDITLItems.h"
#include "framework/tables/CArrayPane.h"
#include "framework/tables/CTable.h"
#include "framework/views/CPanorama.h"
#include "framework/views/CPicture.h"
#include "framework/views/CScrollPane.h"
#include "mainwindow/CCaption.h"
#include "mainwindow/CISOText.h"
#include "mainwindow/CIconSuitePane.h"
#include "mainwindow/CProgressBar.h"
#include "mainwindow/CTrianglePane.h"

#include <array>
#include <cstring>

namespace {

struct PaneClass {
    const char* name;
    CPane* (*make)();
};

// Gives the classes makers of one common signature, so the table can hold plain function pointers.
// The object comes from new and nothing here keeps it.
template <class T>
CPane* Make()
{
    return new T;
}

// "CListCaption" and "CDropPane" are names the item lists of older dialogs use; their classes are not
// part of this program, so they are refused like any unknown name.
constexpr std::array kPaneClasses{
    PaneClass{"CArrayPane", &Make<CArrayPane>},
    PaneClass{"CArrowPopupPane", &Make<CArrowPopupPane>},
    PaneClass{"CCheckBox", &Make<CCheckBox>},
    PaneClass{"CDialogText", &Make<CDialogText>},
    PaneClass{"CStaticTextControl", &Make<CStaticTextControl>},
    PaneClass{"CIntegerText", &Make<CIntegerText>},
    PaneClass{"CPane", &Make<CPane>},
    PaneClass{"CPanorama", &Make<CPanorama>},
    PaneClass{"CPicture", &Make<CPicture>},
    PaneClass{"CRadioGroupPane", &Make<CRadioGroupPane>},
    PaneClass{"CScrollPane", &Make<CScrollPane>},
    PaneClass{"CStdPopupControl", &Make<CStdPopupControl>},
    PaneClass{"CTable", &Make<CTable>},
    PaneClass{"CISOText", &Make<CISOText>},
    PaneClass{"CProgressBar", &Make<CProgressBar>},
    PaneClass{"CCaption", &Make<CCaption>},
    PaneClass{"CIconSuitePane", &Make<CIconSuitePane>},
    PaneClass{"CTrianglePane", &Make<CTrianglePane>},
    PaneClass{"CEditTextControl", &Make<CEditTextControl>},
};

constexpr std::array<const char*, kPaneClasses.size()> kNames = [] {
    std::array<const char*, kPaneClasses.size()> names{};
    // Keeps the order of the rows, so entry n here is the name of row n there.
    for (size_t each = 0; each < kPaneClasses.size(); ++each)
        names[each] = kPaneClasses[each].name;
    return names;
}();

}  // namespace

std::span<const char* const> UPaneFactory::ClassNames()
{
    return kNames;
}

CPane* UPaneFactory::NewByName(const char* className)
{
    if (className == nullptr)
        return nullptr;
    for (const PaneClass& each : kPaneClasses)
        if (std::strcmp(each.name, className) == 0)
            return each.make();
    return nullptr;
}

bool UPaneFactory::Install()
{
    // SetPaneMaker hands back a maker, and the answer is true only if that one is already
    // NewByName.
    return UAddDITLItems::SetPaneMaker(&NewByName) == &NewByName;
}
