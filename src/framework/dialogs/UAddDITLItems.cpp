/*
 * Builds the panes of a dialog from its item list. AddDITLItems loads the list, AddItems numbers
 * the items and picks an enclosure for each, and MakeItem creates the pane that suits the item's
 * kind. Text items may turn into typed fields through their "@" rule, and class items are made by
 * a pane maker that must be installed before the list is built. The enclosure serves as the
 * supervisor of each new pane as well.
 */
#include "framework/dialogs/UAddDITLItems.h"

#include "core/LException.h"
#include "framework/app/CBartender.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CIconPane.h"
#include "framework/controls/CRadioControl.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/dialogs/CDialogText.h"
#include "framework/dialogs/CDoubleText.h"
#include "framework/dialogs/CIntegerText.h"
#include "framework/dialogs/CPasswordField.h"
#include "framework/views/CPane.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <QStringList>

#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace {

// MakeResourceControl sorts control resources by these ranges, both ends included; a procID
// outside them becomes a CButton.
constexpr int16_t kFirstPopupProc = 1008;
constexpr int16_t kLastPopupProc = 1023;
constexpr int16_t kFirstStaticTextProc = 432;
constexpr int16_t kLastStaticTextProc = 433;

// Where a new pane goes: its size, and its left and top edges in the coordinates of the enclosure.
struct Placement {
    CView* enclosure = nullptr;
    int16_t width = 0;
    int16_t height = 0;
    int16_t hEncl = 0;
    int16_t vEncl = 0;
};

// The parts between the markers after "@" and its kind character: "#1#10#" gives 1 and 10.
QStringList Bounds(const QString& spec, QChar marker)
{
    // The caller has already removed the leading marker, so "1#10#" splits into "1", "10" and an
    // empty part. Padding lets the caller read the first two parts without a check: a lone "5"
    // becomes "5" and two empty parts.
    QStringList parts = spec.split(marker);
    while (parts.size() < 3)
        parts.append(QString());
    return parts;
}

std::optional<double> Number(const QString& text)
{
    // Empty or unreadable text gives nullopt, which is how a bound left out is told from a bound
    // of 0.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// A number field whose bounds follow the rule's marker, each closed by it; a bound left out keeps the
// field's own.
template <class Field, class Value>
Field* MakeRangeField(const QString& rule, const Placement& at)
{
    auto* field = new Field;
    field->IDialogText(at.enclosure, at.enclosure, at.width, at.height, at.hEncl, at.vEncl,
                       kSizingScrollWithContent, kSizingScrollWithContent);
    // The rule's first character is its own marker, so one template serves both "#" and "%". For
    // "#1#10#" the marker is "#" and the rest "1#10#" yields 1 and 10; for "%%2.5%" the first part
    // is empty and only the maximum changes.
    const QStringList parts = Bounds(rule.mid(1), rule.at(0));
    const auto minimum = Number(parts[0]);
    const auto maximum = Number(parts[1]);
    // Bounds are read as double and converted to the field's type, so an integer field drops a
    // fraction: "2.7" becomes 2. The missing bound is taken from the new field, which still holds
    // its initial range.
    field->SpecifyRange(minimum ? Value(*minimum) : field->GetMinimum(),
                        maximum ? Value(*maximum) : field->GetMaximum());
    return field;
}

// A dialog field made by the "@" rule of an item's text; null for a text without one.
CDialogText* MakeRuleField(const QString& text, const Placement& at)
{
    // A lone "@" is ordinary text, and so is a rule that matches none of the forms below. MakeText
    // then builds a normal label or edit field that shows the text as written, "@" included.
    if (!text.startsWith(u'@') || text.size() < 2)
        return nullptr;
    const QString rule = text.mid(1);
    auto place = [&at](CDialogText* field) {
        field->IDialogText(at.enclosure, at.enclosure, at.width, at.height, at.hEncl, at.vEncl,
                           kSizingScrollWithContent, kSizingScrollWithContent);
    };
    if (rule == QLatin1String("CPasswordField")) {
        auto* field = new CPasswordField;
        field->IPasswordField(at.enclosure, at.enclosure, at.width, at.height, at.hEncl, at.vEncl,
                              kSizingScrollWithContent, kSizingScrollWithContent);
        return field;
    }
    if (rule.startsWith(u'#'))
        return MakeRangeField<CIntegerText, int32_t>(rule, at);
    if (rule.startsWith(u'%'))
        return MakeRangeField<CDoubleText, double>(rule, at);
    if (rule.startsWith(u'!')) {
        auto* field = new CDialogText;
        place(field);
        // For the item text "@!!40!" the rest is "!40!" at this point; the second "!" marks the
        // field as required, and the section before the next "!" gives 40. For "@!20" the field is
        // optional and the length is 20. Without a readable number the field keeps its own maximum
        // length.
        QString rest = rule.mid(1);
        const bool required = rest.startsWith(u'!');
        if (required)
            rest = rest.mid(1);
        const auto length = Number(rest.section(u'!', 0, 0));
        field->SetConstraints(required, length ? int32_t(*length) : field->GetMaxLength());
        return field;
    }
    return nullptr;
}

CPane* MakeText(const DialogItem& item, const Placement& at)
{
    // The rule is tried before the kind is looked at, so a static item can become an editable
    // field as well.
    if (CDialogText* field = MakeRuleField(item.text.Ref(), at))
        return field;
    if (item.kind == DialogItem::Kind::kEditText) {
        auto* field = new CDialogText;
        field->IDialogText(at.enclosure, at.enclosure, at.width, at.height, at.hEncl, at.vEncl,
                           kSizingScrollWithContent, kSizingScrollWithContent);
        field->SetTextString(item.text);
        return field;
    }
    auto* label = new CStaticTextControl;
    label->IStaticTextControl(at.enclosure, at.enclosure, at.width, at.height, at.hEncl, at.vEncl, item.text,
                              0, -1, -1, -100, nullptr, nullptr, false);
    return label;
}

CPane* MakeResourceControl(const DialogItem& item, const Placement& at)
{
    // The resource is loaded here only to learn its procID. The control made below gets the
    // resource id and reads its own settings from it; the item's rectangle is not passed on.
    const ControlResource resource = LoadControlResource(item.resourceID);
    if (resource.procID >= kFirstPopupProc && resource.procID <= kLastPopupProc) {
        auto* popup = new CStdPopupControl;
        popup->IStdPopupControl(item.resourceID, at.enclosure, at.enclosure);
        return popup;
    }
    if (resource.procID >= kFirstStaticTextProc && resource.procID <= kLastStaticTextProc) {
        auto* label = new CStaticTextControl;
        label->IStaticTextControl(at.enclosure, at.enclosure, item.resourceID);
        return label;
    }
    auto* button = new CButton;
    button->IButton(item.resourceID, at.enclosure, at.enclosure);
    return button;
}

// Shared by the whole program and null until SetPaneMaker is called.
UAddDITLItems::PaneMaker sPaneMaker = nullptr;

// A pane of the class the item names, placed by a pane template of the item's rectangle.
CPane* MakeClassItem(const DialogItem& item, const Placement& at)
{
    // The bytes need a named variable because constData points into them for the length of the
    // call.
    const QByteArray name = item.text.Ref().toUtf8();
    CPane* pane = sPaneMaker != nullptr ? sPaneMaker(name.constData()) : nullptr;
    // Null means either that no maker is installed or that the maker does not know the name; both
    // end in the same error.
    if (pane == nullptr)
        LException::Throw(
            kErrParam,
            TCFString(QStringLiteral("The dialog names a pane class, \"%1\", that the program does not have.")
                          .arg(item.text.Ref())));
    // Eleven 16-bit values fill the 22 bytes exactly: three flags, then the eight numbers below.
    // IViewTemp reads them by position, so the order and the big-endian form must stay as they
    // are.
    std::array<uint8_t, 22> data{};
    platform::BigEndianWriter out(data);
    // Visible, active, and taking clicks unless the item is disabled.
    for (const bool flag : {true, true, item.enabled})
        out.U16(flag ? 1 : 0);
    for (const int16_t value : {at.width, at.height, at.hEncl, at.vEncl, int16_t(kSizingScrollWithContent),
                                int16_t(kSizingScrollWithContent), int16_t(1), int16_t(kPrintClipFrame)})
        out.S16(value);
    // Until IViewTemp succeeds the pane belongs to this function, so a failure deletes it before
    // passing the exception on. A class whose template is longer can fail here: CIntegerText, for
    // one, throws for fewer than 68 bytes.
    try {
        pane->IViewTemp(at.enclosure, at.enclosure, data.data(), data.size());
    } catch (...) {
        delete pane;
        throw;
    }
    return pane;
}

}  // namespace

UAddDITLItems::PaneMaker UAddDITLItems::SetPaneMaker(PaneMaker maker)
{
    // Returning the previous maker lets a caller install its own for a while and put the old one
    // back afterwards.
    return std::exchange(sPaneMaker, maker);
}

CPane* UAddDITLItems::MakeItem(const DialogItem& item, int32_t id, CView* enclosure)
{
    // Turns edges into a size and an offset: top 10, left 20, bottom 30, right 100 gives width 80,
    // height 20, hEncl 20 and vEncl 10.
    Placement at{enclosure, int16_t(item.bounds.right - item.bounds.left),
                 int16_t(item.bounds.bottom - item.bounds.top), item.bounds.left, item.bounds.top};
    CPane* pane = nullptr;
    // There is no default case, so each kind needs a branch that sets pane; it is used without a
    // null check after the switch. A new kind must be added here as well as to the parser's table.
    switch (item.kind) {
    case DialogItem::Kind::kButton: {
        // ParseItemString changes the title in place, so it works on a copy and the item keeps its
        // full text.
        TCFString title = item.text;
        const int32_t command = CBartender::ParseItemString(&title);
        auto* button = new CButton;
        button->INewButton(at.width, at.height, at.hEncl, at.vEncl, title, true, kPushButProc, enclosure,
                           enclosure);
        button->SetClickCmd(command);
        pane = button;
        break;
    }
    case DialogItem::Kind::kCheckBox: {
        auto* box = new CCheckBox;
        box->INewCheckBox(at.width, at.height, at.hEncl, at.vEncl, item.text, true, enclosure, enclosure);
        pane = box;
        break;
    }
    case DialogItem::Kind::kRadio: {
        auto* radio = new CRadioControl;
        radio->INewRadioControl(at.width, at.height, at.hEncl, at.vEncl, item.text, true, enclosure,
                                enclosure);
        pane = radio;
        break;
    }
    case DialogItem::Kind::kControl: pane = MakeResourceControl(item, at); break;
    case DialogItem::Kind::kPopup: {
        auto* popup = new CStdPopupControl;
        popup->IStdPopupControl(item.resourceID, enclosure, enclosure, at.width, at.hEncl, at.vEncl);
        pane = popup;
        break;
    }
    case DialogItem::Kind::kStaticText:
    case DialogItem::Kind::kEditText: pane = MakeText(item, at); break;
    // The icon pane is given only a position; the item's width and height are not used.
    case DialogItem::Kind::kIcon: {
        auto* icon = new CIconPane;
        icon->IIconPane(enclosure, enclosure, at.hEncl, at.vEncl, kSizingScrollWithContent,
                        kSizingScrollWithContent, item.resourceID, true);
        pane = icon;
        break;
    }
    case DialogItem::Kind::kClass: pane = MakeClassItem(item, at); break;
    // A picture item becomes the same empty pane as a user item, and its resource id is not used
    // here.
    case DialogItem::Kind::kPicture:
    case DialogItem::Kind::kUser:
        pane = new CPane(enclosure, enclosure, at.width, at.height, at.hEncl, at.vEncl,
                         kSizingScrollWithContent, kSizingScrollWithContent);
        break;
    }
    pane->SetID(id);
    // Applied after construction so that it works the same way for each kind, whatever its init
    // method set.
    if (!item.enabled)
        pane->SetWantsClicks(false);
    return pane;
}

void UAddDITLItems::AddItems(const std::vector<DialogItem>& items, int32_t idOffset, CView* view)
{
    // An item goes into the pane of an earlier item that encloses its rectangle, if any.
    std::vector<std::pair<Rect, CPane*>> made;
    // Item numbers start at 1, and each item takes one whether or not it is nested, so ids follow
    // the order of the list.
    int32_t number = 0;
    for (const DialogItem& item : items) {
        ++number;
        // The copy can be moved into the enclosure's coordinates while item keeps those of the
        // dialog, which the containment tests need.
        DialogItem placed = item;
        CView* enclosure = view;
        // Searched from the newest to the oldest, so when several user panes enclose an item the
        // one added last wins. Touching edges count as enclosed, and a pane without a widget is
        // passed over. User items themselves go straight into view, so an item is nested one level
        // deep at most.
        for (auto each = made.rbegin(); each != made.rend(); ++each) {
            const Rect& outer = each->first;
            if (outer.top <= item.bounds.top && outer.left <= item.bounds.left &&
                item.bounds.bottom <= outer.bottom && item.bounds.right <= outer.right &&
                each->second->GetWidget() != nullptr && item.kind != DialogItem::Kind::kUser) {
                // One subtraction is enough, since the enclosing pane lies directly in view.
                // Inside a pane at top 50, left 20, an item at 60 30 80 110 is placed at 10 10 30
                // 90.
                enclosure = each->second;
                placed.bounds =
                    Rect{int16_t(item.bounds.top - outer.top), int16_t(item.bounds.left - outer.left),
                         int16_t(item.bounds.bottom - outer.top), int16_t(item.bounds.right - outer.left)};
                break;
            }
        }
        CPane* pane = MakeItem(placed, number + idOffset, enclosure);
        // Only user panes can enclose later items. They are remembered with their dialog
        // coordinates, so an item listed before its surrounding pane is not put inside it.
        if (item.kind == DialogItem::Kind::kUser)
            made.emplace_back(item.bounds, pane);
    }
}

void UAddDITLItems::AddDITLItems(int16_t ditlID, int32_t idOffset, CView* view)
{
    AddItems(LoadDialogItems(ditlID), idOffset, view);
}
