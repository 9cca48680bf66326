/*
 * Reads a recorder's identification, capabilities page and feature configuration over SCSI and
 * shows them as an outline with a property and a value column. The reading step keeps plain facts,
 * and the fill step turns them into row IDs, parents before children, leaving out the children of
 * closed rows. The table stores only those IDs. Text is made on demand: a cell looks up its row's
 * ID and asks the table, which passes the question to the owner of the facts. A fill must run in
 * order: clear, append, finish.
 */
#include "app/CRecorderInfoTable.h"

#include "app/UOutlineTable.h"
#include "app/URecorderInfo.h"
#include "core/ui/CFDraw.h"
#include "platform/Errors.h"
#include "recording/devices/UMMC.h"
#include "recording/devices/UMMC3.h"
#include "views/tables/CDragTask.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr uint32_t kCopyCommand = 0x636F7079;  // 'copy'
constexpr uint8_t kCapabilitiesPage = 0x2A;
// The first four bytes are the length and bytes 6 and 7 the current profile; descriptors start
// right after, at offset 8.
constexpr size_t kConfigurationHeader = 8;
// Two bytes of feature code, one of flags, one giving the length of the data that follows.
constexpr size_t kDescriptorHeader = 4;
// The request's length field has 16 bits, so this must stay below 65536; it is the largest
// multiple of eight that fits.
constexpr uint16_t kConfigurationLength = 65528;
constexpr uint8_t kRequestAll = 0;
constexpr uint16_t kPlainSmallFont = 1;       // the small system font
constexpr uint16_t kEmphasizedSmallFont = 2;  // its bold kind

using ID = CRecorderInfoTableItemID;
using namespace URecorderInfo;

TRGBColor FromQColor(const QColor& colour)
{
    return TRGBColor{float(colour.redF()), float(colour.greenF()), float(colour.blueF()),
                     float(colour.alphaF())};
}

// Bit 1 marks a persistent feature and bit 0 a current one. Persistent is tested first, so flags
// 0x03 give 2, 0x01 gives 1 and 0x00 gives 0.
int16_t FeatureState(uint8_t flags)
{
    if (flags & 0x02)
        return 2;
    return (flags & 0x01) ? 1 : 0;
}

}  // namespace

// What the recorder says.

int32_t CRecorderFacts::Read(platform::scsi::Transport& transport)
{
    UMMC::tInquiry inquiry;
    // Only a failed inquiry fails the whole read, and it leaves the earlier facts untouched. The
    // later requests are optional: a drive that refuses them still gets its identification rows.
    if (const int32_t error = UMMC::Inquiry(transport, inquiry); error != kNoErr)
        return error;
    vendor = inquiry.fVendor;
    product = inquiry.fProduct;
    revision = inquiry.fRevision;
    version = inquiry.fVersion;
    // An empty page is how the fill knows to leave out the capabilities group, so a partly filled
    // one must not survive a failure.
    if (UMMC::ModeSense(transport, kCapabilitiesPage, page) != kNoErr)
        page.clear();

    features.clear();
    // Cleared before the request, so every early return below hides the configuration group,
    // whatever the profile list still holds from an earlier read.
    hasConfiguration = false;
    std::vector<uint8_t> buffer(kConfigurationLength);
    if (UMMC3::GetConfiguration(transport, buffer.data(), kConfigurationLength, 0, kRequestAll) != kNoErr)
        return kNoErr;
    // The header's length counts the bytes after its own field; a drive may claim more than it sent.
    const size_t claimed =
        (size_t(buffer[0]) << 24 | size_t(buffer[1]) << 16 | size_t(buffer[2]) << 8 | buffer[3]) + 4;
    // A length field of 28 claims 32 bytes in all: the 8-byte header and 24 bytes of descriptors.
    // A claim larger than the buffer is cut to the buffer, which keeps the loop below within it.
    const size_t end = std::min(claimed, buffer.size());
    // An answer that is all zeros claims 4 bytes, too few to hold a current profile, and counts as
    // no configuration.
    if (end < kConfigurationHeader)
        return kNoErr;
    hasConfiguration = true;
    currentProfile = uint16_t(buffer[6] << 8 | buffer[7]);
    // The condition covers the four header bytes, the only ones read from a descriptor. A last
    // descriptor whose data runs past the end is therefore still listed, and the step beyond it
    // ends the loop.
    for (size_t at = kConfigurationHeader; at + kDescriptorHeader <= end;) {
        Feature feature;
        feature.code = uint16_t(buffer[at] << 8 | buffer[at + 1]);
        feature.state = FeatureState(buffer[at + 2]);
        feature.additionalLength = buffer[at + 3];
        features.push_back(feature);
        // The step is at least 4, so the loop always advances. A descriptor at offset 8 with 40
        // bytes of data puts the next one at 52.
        at += kDescriptorHeader + feature.additionalLength;
    }
    // The features stay valid without the profile list, so a failure here only empties the list.
    if (UMMC3::GetProfileList(transport, profiles) != kNoErr)
        profiles = tProfileListBE();
    return kNoErr;
}

// The rows of one recorder.

void CRecorderInfoRows::FillTable(bool resetDisclosure)
{
    if (fTable == nullptr)
        return;
    CRecorderInfoTable& table = *fTable;
    table.Clear(resetDisclosure);
    // Appends the parent row first, then tells whether its children are to follow. A closed parent
    // stays visible while its children never enter the table.
    const auto container = [&](const ID& id) {
        table.AppendItem(id);
        return table.ItemIsOpen(id);
    };
    if (container({ID::kIdentification, ID::kHeaderKind, -1, -1}))
        for (uint8_t kind = kInquiryVendor; kind <= kInquiryVersion; ++kind)
            table.AppendItem({ID::kIdentification, kind, -1, -1});
    // The emptiness test must come first: evaluating the container call already adds the header
    // row.
    if (!fFacts.page.empty() && container({ID::kCapabilities, ID::kHeaderKind, -1, -1})) {
        // For these rows the ID's code is an index into the capabilities map, not a value from the
        // drive. The four rows after them need no index and carry -1.
        for (int16_t index = 0; index < CapabilitiesPageMapSize(); ++index)
            table.AppendItem({ID::kCapabilities, kCapabilityBit, index, -1});
        for (uint8_t kind :
             {kCapabilityLength, kCapabilityLoadingMechanism, kCapabilityVolumeLevels, kCapabilityBufferSize})
            table.AppendItem({ID::kCapabilities, kind, -1, -1});
    }
    if (fFacts.hasConfiguration && container({ID::kConfiguration, ID::kHeaderKind, -1, -1})) {
        table.AppendItem({ID::kConfiguration, kFeatureCurrentProfile, int16_t(fFacts.currentProfile), 0});
        // Feature 0 is the profile list. It is a container inside the configuration group, and its
        // profiles carry their number in the ID's last field.
        if (container({ID::kConfiguration, kFeatureRow, 0, -1}))
            for (const tProfileListBE::Profile& profile : fFacts.profiles.fProfiles)
                table.AppendItem({ID::kConfiguration, kFeatureProfile, 0, int16_t(profile.fNumber)});
        for (const CRecorderFacts::Feature& feature : fFacts.features) {
            // Already placed above as the container of the profiles; adding it here would show it
            // twice.
            if (feature.code == 0)
                continue;
            const auto known =
                std::find_if(FeaturesMap().begin(), FeaturesMap().end(),
                             [&](const FeatureEntry& entry) { return entry.code == feature.code; });
            // A feature the map knows is listed only when its descriptor is long enough to be real.
            if (known != FeaturesMap().end() && feature.additionalLength < known->minimumLength)
                continue;
            // Features the map does not know are listed too. The last field carries the state, 0
            // to 2, so the text can be made from the ID alone.
            table.AppendItem({ID::kConfiguration, kFeatureRow, int16_t(feature.code), feature.state});
        }
    }
    table.FinishFill();
}

TCFString CRecorderInfoRows::GetTextForColumn(const ID& id, uint32_t column, bool helpTag)
{
    // A help tag belongs to the property, whatever column is passed with it.
    const bool property = column == CRecorderInfoTable::kPropertyColumn || helpTag;
    switch (id.group) {
    case ID::kIdentification: {
        if (helpTag)
            return TCFString();
        if (property)
            return InquiryInfoProperty(EInquiryInfo(id.kind));
        // Inquiry text fields are padded with spaces to a fixed width, hence the trimming.
        switch (id.kind) {
        case kInquiryVendor: return TCFString(QString::fromStdString(fFacts.vendor).trimmed());
        case kInquiryProduct: return TCFString(QString::fromStdString(fFacts.product).trimmed());
        case kInquiryRevision: return TCFString(QString::fromStdString(fFacts.revision).trimmed());
        case kInquiryVersion: return TCFString(QString::number(fFacts.version));
        default: return TCFString();
        }
    }
    case ID::kCapabilities:
        // The header has no map entry to take a name from, so its label comes from the strings
        // here; its value and help tag are empty.
        if (id.kind == ID::kHeaderKind)
            return property && !helpTag ? TCFString(kStrings, kStrCapabilitiesHeader) : TCFString();
        if (property)
            return CapabilityProperty(ECapabilityInfo(id.kind), id.code, helpTag);
        return CapabilityValue(ECapabilityInfo(id.kind), id.code, fFacts.page);
    case ID::kConfiguration:
        if (helpTag)
            return FeatureTooltip(EFeatureInfo(id.kind), id.code, id.sub);
        if (property)
            return FeatureProperty(EFeatureInfo(id.kind), id.code, id.sub);
        if (id.kind == kFeatureRow && id.code == 0)
            return TCFString();  // the profile list holds its values in its rows
        return FeatureValue(EFeatureInfo(id.kind), id.code, id.sub, fFacts.profiles);
    default: return TCFString();
    }
}

// The table.

CRecorderInfoTable::CRecorderInfoTable(QWidget* view, bool dragAndDrop)
    : THugeMultiColumnTableView(view, dragAndDrop),
      fRows([this](const ID& id) { return ItemContainedAtDepth(id); },
            [this](const ID& id) { return ItemIsContainer(id); })
{
}

CRecorderInfoTable::~CRecorderInfoTable() = default;

void CRecorderInfoTable::AddStandardColumns()
{
    AddColumn(CColumnDescriptor(kPropertyColumn, CColumnDescriptor::kKindText, 260, true, true,
                                URecorderInfo::StringProperty(), 80));
    AddColumn(CColumnDescriptor(kValueColumn, CColumnDescriptor::kKindText, 200, true, false,
                                URecorderInfo::StringValue(), 60));
}

// Rows count from 1. An index outside the rows still gives an ID, with kind 0 of the
// identification group, so callers always have something to work with.
ID CRecorderInfoTable::GetItemAt(STableIndex index) const
{
    if (index < 1 || index > fRows.Count())
        return ID{ID::kIdentification, 0, -1, -1};
    return fRows.At(index);
}

// Headers stand at depth 0, ordinary rows at 1 and profiles at 2, under the profile list row. This
// must agree with the order in which the fill appends rows.
int32_t CRecorderInfoTable::ItemContainedAtDepth(const ID& id) const
{
    if (id.IsHeader())
        return 0;
    return id.group == ID::kConfiguration && id.kind == kFeatureProfile ? 2 : 1;
}

bool CRecorderInfoTable::ItemIsContainer(const ID& id) const
{
    return id.IsHeader() || (id.group == ID::kConfiguration && id.kind == kFeatureRow && id.code == 0);
}

void CRecorderInfoTable::Clear(bool resetDisclosure)
{
    // The selection goes with the rows, since the same index may mean another row after the next
    // fill.
    fRows.Clear(resetDisclosure);
    ClearSelection();
}

void CRecorderInfoTable::AppendItem(const ID& id)
{
    fRows.Append(id);
}

bool CRecorderInfoTable::ItemIsOpen(const ID& id)
{
    return fRows.IsOpen(id);
}

// Asks for the disclosure state of a row already in the table, while the fill uses the open test
// above as it appends.
bool CRecorderInfoTable::IndexIsOpen(STableIndex index)
{
    return fRows.IsDisclosed(GetItemAt(index));
}

void CRecorderInfoTable::ToggleDisclosureAtIndex(STableIndex index, uint32_t modifiers)
{
    // The stored state changes before the base class handles the toggle, so whatever it asks about
    // this row sees the new state.
    fRows.Toggle(GetItemAt(index), modifiers);
    THugeMultiColumnTableView::ToggleDisclosureAtIndex(index, modifiers);
}

void CRecorderInfoTable::RebuildTable(bool resetDisclosure)
{
    if (fOwner != nullptr)
        fOwner->FillTable(resetDisclosure);
}

void CRecorderInfoTable::FinishFill()
{
    // A fill always follows its own rules of disclosure; the depths apply to one fill only.
    fRows.FinishFill();
    TableChanged();
    UpdateTable();
}

TCFString CRecorderInfoTable::GetTextForColumn(const ID& id, uint32_t column, bool helpTag)
{
    return fOwner != nullptr ? fOwner->GetTextForColumn(id, column, helpTag) : TCFString();
}

void CRecorderInfoTable::SelectionToUnicodeBuffer(std::vector<uint16_t>& buffer)
{
    // The text comes from the same source as the cells, so a copy or drag carries the words shown
    // on screen.
    const QString text = UOutlineTable::SelectedRowsText(*this, [this](STableIndex row, uint32_t column) {
        return GetTextForColumn(GetItemAt(row), column, false).Ref();
    });
    // The buffer holds UTF-16 units without a terminating zero; its size is the only mark of the
    // end.
    buffer.assign(text.utf16(), text.utf16() + text.size());
}

void CRecorderInfoTable::CopySelectionToScrap()
{
    std::vector<uint16_t> buffer;
    SelectionToUnicodeBuffer(buffer);
    UOutlineTable::PutOnClipboard(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(buffer.size())));
}

void CRecorderInfoTable::AddDragFlavors(CDragTask& task)
{
    THugeMultiColumnTableView::AddDragFlavors(task);
    std::vector<uint16_t> buffer;
    SelectionToUnicodeBuffer(buffer);
    UOutlineTable::AddTextFlavors(
        task, GetView(),
        QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(buffer.size())));
}

OSStatus CRecorderInfoTable::ProcessCommand(const HICommandExtended& command)
{
    if (command.commandID == kCopyCommand) {
        // The command counts as handled whether or not a row is selected; all other commands go to
        // the base class.
        CopySelectionToScrap();
        return noErr;
    }
    return THugeMultiColumnTableView::ProcessCommand(command);
}

CHIView CRecorderInfoTable::CreateNewCellForData(STableIndex)
{
    // The new cell is not tied to the given row: it looks up its index each time it needs data,
    // which lets one cell serve different rows.
    const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
    return CreateTView<CRecorderInfoTableCell>(&frame, nullptr);
}

TRGBColor CRecorderInfoTable::TableHeaderBackgroundColor(bool, bool active)
{
    return active ? TRGBColor{125.f / 255, 173.f / 255, 217.f / 255, 1.f}
                  : TRGBColor{169.f / 255, 169.f / 255, 169.f / 255, 1.f};
}

TRGBColor CRecorderInfoTable::TableContentBackgroundColor(bool selected, bool active, const QPalette& palette)
{
    QColor colour = palette.color(QPalette::Base);
    // Only a selected row depends on the window being active. Selected in an inactive window, it
    // gets the inactive highlight here and the ordinary text colour below.
    if (selected)
        colour = active ? palette.color(QPalette::Active, QPalette::Highlight)
                        : palette.color(QPalette::Inactive, QPalette::Highlight);
    return FromQColor(colour);
}

TRGBColor CRecorderInfoTable::TableContentTextColor(bool selectedAndActive, const QPalette& palette)
{
    return FromQColor(palette.color(selectedAndActive ? QPalette::HighlightedText : QPalette::Text));
}

// The cell.

CRecorderInfoTableCell::CRecorderInfoTableCell(QWidget* view) : THugeMultiColumnTableViewCell(view) {}

CRecorderInfoTable* CRecorderInfoTableCell::GetTable()
{
    // Null when the cell is not inside a table of this kind, so each user of the result tests it
    // first.
    return dynamic_cast<CRecorderInfoTable*>(GetMultiColumnTableView());
}

ID CRecorderInfoTableCell::GetCellData()
{
    CRecorderInfoTable* table = GetTable();
    return table != nullptr ? table->GetItemAt(GetCellIndex()) : ID{ID::kIdentification, 0, -1, -1};
}

bool CRecorderInfoTableCell::GetIsSelected()
{
    CRecorderInfoTable* table = GetTable();
    return table != nullptr && table->CellIsSelected(GetCellIndex());
}

uint16_t CRecorderInfoTableCell::GetFontID(uint32_t column)
{
    return column == CRecorderInfoTable::kPropertyColumn ? kEmphasizedSmallFont : kPlainSmallFont;
}

TRGBColor CRecorderInfoTableCell::GetTextColor()
{
    // White is readable on both header backgrounds, the blue of an active window and the grey of
    // an inactive one.
    if (GetCellData().IsHeader())
        return TRGBColor{1.f, 1.f, 1.f, 1.f};
    return CRecorderInfoTable::TableContentTextColor(GetIsSelected() && IsActive(), GetView()->palette());
}

TRGBColor CRecorderInfoTableCell::GetBackgroundColor()
{
    if (GetCellData().IsHeader())
        return CRecorderInfoTable::TableHeaderBackgroundColor(GetIsSelected(), IsActive());
    return CRecorderInfoTable::TableContentBackgroundColor(GetIsSelected(), IsActive(), GetView()->palette());
}

TCFString CRecorderInfoTableCell::GetTextForColumn(uint32_t column)
{
    CRecorderInfoTable* table = GetTable();
    return table != nullptr ? table->GetTextForColumn(GetCellData(), column, false) : TCFString();
}

TCFString CRecorderInfoTableCell::ProvideTooltip()
{
    CRecorderInfoTable* table = GetTable();
    return table != nullptr ? table->GetTextForColumn(GetCellData(), 0, true) : TCFString();
}

void CRecorderInfoTableCell::DrawColumnOfCell(const QRegion& region, CGContext* context,
                                              const CColumnDescriptor& column)
{
    const ID id = GetCellData();
    // The help tag follows the row the cell shows now: cells move between rows as the table scrolls.
    GetView()->setToolTip(ProvideTooltip().Ref());
    if (column.id == CRecorderInfoTable::kPropertyColumn) {
        if (id.IsHeader())
            DrawHeaderItem(id, region, context, column);
        else
            THugeMultiColumnTableViewCell::DrawColumnOfCell(region, context, column);
    } else if (column.id == CRecorderInfoTable::kValueColumn && !id.IsHeader()) {
        // Nothing is drawn in a header's value column, because the header's label already runs
        // across it.
        THugeMultiColumnTableViewCell::DrawColumnOfCell(region, context, column);
    }
}

void CRecorderInfoTableCell::DrawHeaderItem(const ID& id, const QRegion&, CGContext* context,
                                            const CColumnDescriptor& column)
{
    CRecorderInfoTable* table = GetTable();
    if (table == nullptr)
        return;
    const TCFString label = table->GetTextForColumn(id, CRecorderInfoTable::kPropertyColumn, false);
    // Gives the width taken by the triangle, where the label starts. With a column offset of 0, a
    // start of 20 and a row 460 wide, the label gets 460 - 20 - 4 = 436.
    const int32_t start = DrawDisclosureTriangle(context, *table, column);
    const TRect bounds = Bounds();
    QPainter& painter = context->Painter();
    // Paired with the restore at the end, so the bold font and white pen do not carry over to what
    // is drawn next.
    painter.save();
    QFont font = GetView()->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(GetTextColor().ToQColor());
    // The label spans the whole row: a header has no value.
    const QRectF line(bounds.MinX() + float(column.offset + start), bounds.MinY(),
                      bounds.Width() - float(column.offset + start) - 4, bounds.Height());
    // The label is measured with the painter's metrics after the bold font is set; the narrower
    // plain font would let it run too long. Shortening in the middle keeps both ends readable.
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(label.Ref(), Qt::ElideMiddle, int(line.width())));
    painter.restore();
}
