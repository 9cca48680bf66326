#include "app/CDiscInfoTable.h"

#include "app/CRecorderInfoTable.h"
#include "app/CUpdateCheck.h"
#include "app/UOutlineTable.h"
#include "core/prefs/CPreferences.h"
#include "core/types/Formatting.h"
#include "platform/windowing/Desktop.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {

using ID = CDiscInfoTableItemID;

// String lists of the table: names and headers, labels and values, what a disc holds, file systems.
constexpr int16_t kTableStrings = 8109;
constexpr int16_t kLabelStrings = 8128;
constexpr int16_t kDataTypeStrings = 8130;
constexpr int16_t kFileSystemStrings = 8129;
constexpr int16_t kInfoButtonIndex = 37;
constexpr int16_t kInfoTipIndex = 38;

enum : int16_t {
    kStrTrack = 6,
    kStrSession = 7,
    kStrOpenSession = 17,
    kStrMediumHeader = 25,
    kStrContentHeader = 26,
    kStrTracksHeader = 27,
    kStrTracksStart = 28,
    kStrTracksSize = 29,
};
enum : int16_t {
    kStrFreeAfterErase = 1,
    kStrCatalogueLabel = 2,
    kStrISRCLabel = 3,
    kStrCopyProtectionLabel = 4,
    kStrRegionLabel = 5,
    kStrRegionsLabel = 6,
    kStrLayersLabel = 7,
    kStrMakerIDLabel = 8,
    kStrMakerLabel = 9,
    kStrSpeedsLabel = 10,
    kStrDiscSizeLabel = 11,
    kStrBookTypeLabel = 12,
    kStrUsedLabel = 13,
    kStrFreeLabel = 14,
    kStrTitleLabel = 15,
    kStrMediumLabel = 16,
    kStrDataTypeLabel = 17,
    kStrFileSystemsLabel = 18,
    kStrTracksLabel = 20,
    kStrSessionsLabel = 21,
    kStrNone = 22,
    kStrAllRegions = 23,
    kStrCSS = 24,
    kStrCPRM = 25,
    kStrOneLayer = 26,
    kStrTwoLayers = 27,
    kStr120mm = 28,
    kStr80mm = 29,
    kStrTitleColumn = 30,
    kStrSizeColumn = 31,
    kStrStartColumn = 32,
    kStrNotYetWritten = 33,
    kStrCDTextTitleLabel = 34,
    kStrCDTextPerformerLabel = 35,
    kStrUDFRevisionLabel = 36,
    kStrNoneFull = 39,
    kStrNoneErasable = 40,
    kStrParallelTrackPath = 41,
    kStrOppositeTrackPath = 42,
};

constexpr uint32_t kCopyCommand = 0x636F7079;  // 'copy'
constexpr int32_t kLabelGap = 8;

QString Text(int16_t list, int16_t index)
{
    return TCFString(list, index).Ref();
}

// The volume name a track has in the file system of bit `bit` (0 HFS … 5 UDF).
// The regions a disc may play in, "1" to "8": those whose bit of the mask is clear.
QStringList AllowedRegions(uint8_t barred)
{
    QStringList regions;
    if (barred == 0)
        return regions;
    for (int region = 1; region <= 8; ++region)
        if (!(barred & (1u << (region - 1))))
            regions << QString::number(region);
    return regions;
}

const std::string& VolumeName(const tDiscTrackInfo& track, int bit)
{
    const std::string* names[] = {&track.hfsName, &track.hfsPlusName, &track.ufsName,
                                  &track.fatName, &track.isoName,     &track.udfName};
    return *names[bit];
}

// The bit of the n-th (from 1) file system of a set that has a volume name, Mac volumes first as
// they are listed; -1 when there is none.
int NthNamedFileSystem(const tDiscTrackInfo& track, int n)
{
    for (int bit = 0; bit < 6; ++bit)
        if ((track.fileSystems & (1u << bit)) && !VolumeName(track, bit).empty() && --n == 0)
            return bit;
    return -1;
}

QFont LabelFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

}  // namespace

CDiscInfoTable::CDiscInfoTable(QWidget* view, bool dragAndDrop)
    : THugeMultiColumnTableView(view, dragAndDrop),
      fRows([this](const ID& id) { return ItemContainedAtDepth(id); },
            [this](const ID& id) { return ItemIsContainer(id); })
{
}

CDiscInfoTable::~CDiscInfoTable() = default;

void CDiscInfoTable::AddStandardColumns()
{
    AddColumn(CColumnDescriptor(kTitleColumn, CColumnDescriptor::kKindIconAndText, 240, true, true,
                                TCFString(kLabelStrings, kStrTitleColumn), kMinTitleWidth));
    AddColumn(CColumnDescriptor(kStartColumn, CColumnDescriptor::kKindText, 100, true, false,
                                TCFString(kLabelStrings, kStrStartColumn), kMinStartWidth));
    AddColumn(CColumnDescriptor(kSizeColumn, CColumnDescriptor::kKindText, 120, true, false,
                                TCFString(kLabelStrings, kStrSizeColumn), kMinSizeWidth));
}

void CDiscInfoTable::SetUnits(Units units)
{
    if (units == fUnits)
        return;
    fUnits = units;
    TableChanged();
}

bool CDiscInfoTable::HasSessions() const
{
    // A disc of one closed session shows its tracks without a session level.
    return fFacts.sessions.size() > 1 ||
           std::any_of(fFacts.sessions.begin(), fFacts.sessions.end(), [](const auto& s) { return s.open; });
}

bool CDiscInfoTable::ItemIsContainer(const ID& id) const
{
    if (id.IsHeader() || id.IsSessionID())
        return true;
    if (!id.IsTrackID())
        return false;
    const tDiscTrackInfo* track = fFacts.Track(id.Track());
    return track != nullptr &&
           (NthNamedFileSystem(*track, 1) >= 0 || track->udfRevision != 0 || !track->isrc.empty() ||
            !track->cdTextTitle.empty() || !track->cdTextPerformer.empty());
}

int32_t CDiscInfoTable::ItemContainedAtDepth(const ID& id) const
{
    if (id.IsHeader())
        return 0;
    if (id.Group() == ID::kMedium || id.Group() == ID::kContent)
        return 1;
    if (id.Group() != ID::kTracks)
        return 0;
    const int32_t depth = id.IsSessionID() ? 1 : id.IsTrackID() ? 2 : 3;
    return HasSessions() ? depth : depth - 1;
}

// Building the rows.

void CDiscInfoTable::Append(const ID& id)
{
    fRows.Append(id);
    QString label, value;
    if (id.IsHeader() || !LabelAndValue(id, label, value) || label.isEmpty() || value.isEmpty())
        return;
    const int32_t width = QFontMetrics(LabelFont(GetView()->font())).horizontalAdvance(label);
    int32_t& widest = id.Group() == ID::kTracks ? fDetailLabelWidth : fItemLabelWidth;
    widest = std::max(widest, width);
}

bool CDiscInfoTable::AppendContainer(const ID& id)
{
    Append(id);
    return fRows.IsOpen(id);
}

void CDiscInfoTable::AppendTrack(const tDiscTrackInfo& track)
{
    const ID row(ID::kTracks, ID::kTrack, track.session, track.track);
    if (!AppendContainer(row) || !ItemIsContainer(row))
        return;
    for (uint8_t detail : {kDetailFirstVolume, kDetailSecondVolume, kDetailUDFRevision, kDetailCDTextTitle,
                           kDetailCDTextPerformer, kDetailISRC}) {
        const ID id(ID::kTracks, detail, track.session, track.track);
        QString label, value;
        if (LabelAndValue(id, label, value))
            Append(id);
    }
}

void CDiscInfoTable::Fill(const tDiscInfoFacts& facts, bool openAll)
{
    fFacts = facts;
    fRows.Clear(openAll);
    ClearSelection();
    fItemLabelWidth = 0;
    fDetailLabelWidth = 0;
    QString label, value;
    if (AppendContainer(ID(ID::kMedium, ID::kHeader)))
        for (uint8_t item = kMediumType; item <= kMediumMaker; ++item)
            if (LabelAndValue(ID(ID::kMedium, item), label, value))
                Append(ID(ID::kMedium, item));
    std::vector<ID> content;
    for (uint8_t item = kContentTitle; item <= kContentSessionCount; ++item)
        if (LabelAndValue(ID(ID::kContent, item), label, value))
            content.emplace_back(ID::kContent, item);
    if (!content.empty()) {
        if (AppendContainer(ID(ID::kContent, ID::kHeader)))
            for (const ID& id : content)
                Append(id);
        if (AppendContainer(ID(ID::kTracks, ID::kHeader))) {
            if (HasSessions()) {
                for (const auto& session : fFacts.sessions)
                    if (AppendContainer(ID(ID::kTracks, ID::kSession, session.session)))
                        for (const auto& track : fFacts.tracks)
                            if (track.session == session.session)
                                AppendTrack(track);
            } else {
                for (const auto& track : fFacts.tracks)
                    AppendTrack(track);
            }
        }
    }
    fRows.FinishFill();
    TableChanged();
    UpdateTable();
}

// Texts.

QString CDiscInfoTable::SizeText(int64_t sectors, ETrackKind kind) const
{
    switch (fUnits) {
    case Units::kBlocks: return QString::number(sectors);
    case Units::kTime: return SectorsToTime(int32_t(sectors), true).Ref();
    case Units::kBytes: break;
    }
    return BytesToSmartMBString(Int64(sectors * SectorBytes(kind)), false).Ref();
}

QString CDiscInfoTable::UsedBytesText() const
{
    // Each track's sectors hold what a sector of its kind holds, as its own row says; what lies between
    // the tracks counts as data.
    int64_t bytes = 0;
    int64_t counted = 0;
    for (const tDiscTrackInfo& track : fFacts.tracks) {
        if (track.blank)
            continue;
        bytes += int64_t(track.length) * SectorBytes(track.kind);
        counted += track.length;
    }
    bytes += std::max<int64_t>(int64_t(fFacts.usedSectors) - counted, 0) * SectorBytes(ETrackKind::kData);
    return BytesToSmartMBString(Int64(bytes), false).Ref();
}

QString CDiscInfoTable::StartText(int32_t address) const
{
    return fUnits == Units::kTime ? SectorsToDiscLocation(address, true).Ref() : QString::number(address);
}

QString CDiscInfoTable::MediumValue(uint8_t item) const
{
    const auto space = [&](int32_t sectors) {
        return fUnits == Units::kTime ? SectorsToTime(sectors, false).Ref() : SizeText(sectors);
    };
    switch (item) {
    case kMediumType: return QString::fromStdString(fFacts.mediumName);
    case kMediumBookType: return QString::fromStdString(fFacts.bookType);
    case kMediumFreeSpace:
        if (fFacts.freeSectors != 0 || fFacts.discStatus == 0)
            return space(fFacts.freeSectors);
        if (!fFacts.erasable)
            return Text(kLabelStrings, kStrNoneFull);
        return fFacts.capacity > 0 ? TCFString(kLabelStrings, kStrFreeAfterErase)
                                         .PlugParams(TCFString(space(fFacts.capacity)))
                                         .Ref()
                                   : Text(kLabelStrings, kStrNoneErasable);
    case kMediumUsedSpace: return fUnits == Units::kBytes ? UsedBytesText() : space(fFacts.usedSectors);
    case kMediumSpeeds: return QString::fromStdString(SpeedMapText(fFacts.speedMap));
    case kMediumDiscSize:
        return fFacts.discSize == kDiscSize80mm    ? Text(kLabelStrings, kStr80mm)
               : fFacts.discSize == kDiscSize120mm ? Text(kLabelStrings, kStr120mm)
                                                   : QString();
    case kMediumLayers:
        if (fFacts.layers == 2 && fFacts.trackPath != 0)
            return Text(kLabelStrings, kStrTwoLayers) + u' ' +
                   Text(kLabelStrings, fFacts.trackPath == kOppositeTrackPath ? kStrOppositeTrackPath
                                                                              : kStrParallelTrackPath);
        return fFacts.layers == 2   ? Text(kLabelStrings, kStrTwoLayers)
               : fFacts.layers == 1 ? Text(kLabelStrings, kStrOneLayer)
                                    : QString();
    case kMediumMakerID: return QString::fromStdString(fFacts.manufacturerID);
    case kMediumMaker: return QString::fromStdString(fFacts.manufacturer);
    default: return QString();
    }
}

QString CDiscInfoTable::ContentValue(uint8_t item) const
{
    switch (item) {
    case kContentTitle: return QString::fromStdString(fFacts.title);
    case kContentCDTextTitle: return QString::fromStdString(fFacts.cdTextTitle);
    case kContentCDTextPerformer: return QString::fromStdString(fFacts.cdTextPerformer);
    case kContentDataType: {
        // A blank disc says so even before its kind is worked out.
        const uint8_t type =
            fFacts.dataType == kDataUnknownYet && fFacts.discStatus == 0 && fFacts.tracks.empty()
                ? uint8_t(kDataBlank)
                : fFacts.dataType;
        return type >= kDataBlank && type <= kDataEnhanced ? Text(kDataTypeStrings, type) : QString();
    }
    case kContentFileSystems: {
        // Each kind once, however many tracks hold it.
        QStringList systems;
        for (const auto& track : fFacts.tracks)
            for (const QString& name :
                 QString::fromStdString(FileSystemsText(track)).split(", ", Qt::SkipEmptyParts))
                if (!systems.contains(name))
                    systems << name;
        return systems.join(", ");
    }
    case kContentRegions: {
        if (!fFacts.hasCopyright)
            return QString();
        if (fFacts.regionMask == 0)
            return Text(kLabelStrings, kStrAllRegions);
        const QStringList regions = AllowedRegions(fFacts.regionMask);
        return regions.isEmpty() ? Text(kLabelStrings, kStrNone) : regions.join(QStringLiteral(", "));
    }
    case kContentCopyProtection: {
        static constexpr int16_t kSystems[] = {kStrNone, kStrCSS, kStrCPRM};
        return fFacts.hasCopyright && fFacts.protection < std::size(kSystems)
                   ? Text(kLabelStrings, kSystems[fFacts.protection])
                   : QString();
    }
    case kContentMCN: return QString::fromStdString(fFacts.mcn);
    case kContentTrackCount: return fFacts.tracks.empty() ? QString() : QString::number(fFacts.tracks.size());
    case kContentSessionCount:
        return fFacts.sessions.empty() ? QString() : QString::number(fFacts.sessions.size());
    default: return QString();
    }
}

bool CDiscInfoTable::LabelAndValue(const ID& id, QString& label, QString& value) const
{
    static constexpr int16_t kMediumLabels[] = {kStrMediumLabel, kStrBookTypeLabel, kStrFreeLabel,
                                                kStrUsedLabel,   kStrSpeedsLabel,   kStrDiscSizeLabel,
                                                kStrLayersLabel, kStrMakerIDLabel,  kStrMakerLabel};
    static constexpr int16_t kContentLabels[] = {
        kStrTitleLabel,       kStrCDTextTitleLabel, kStrCDTextPerformerLabel, kStrDataTypeLabel,
        kStrFileSystemsLabel, kStrRegionsLabel,     kStrCopyProtectionLabel,  kStrCatalogueLabel,
        kStrTracksLabel,      kStrSessionsLabel};
    label.clear();
    value.clear();
    if (id.IsHeader())
        return false;
    if (id.Group() == ID::kMedium && id.Kind() >= kMediumType && id.Kind() <= kMediumMaker) {
        const int16_t labelIndex = kMediumLabels[id.Kind() - kMediumType];
        value = MediumValue(id.Kind());
        label = labelIndex != 0 ? Text(kLabelStrings, labelIndex) : QString();
    } else if (id.Group() == ID::kContent && id.Kind() >= kContentTitle &&
               id.Kind() <= kContentSessionCount) {
        int16_t labelIndex = kContentLabels[id.Kind() - kContentTitle];
        if (id.Kind() == kContentRegions)
            labelIndex = AllowedRegions(fFacts.regionMask).size() == 1 ? kStrRegionLabel : kStrRegionsLabel;
        value = ContentValue(id.Kind());
        label = labelIndex != 0 ? Text(kLabelStrings, labelIndex) : QString();
    } else if (id.Group() == ID::kTracks && !id.IsSessionID() && !id.IsTrackID()) {
        const tDiscTrackInfo* track = fFacts.Track(id.Track());
        if (track == nullptr)
            return false;
        if (id.Kind() == kDetailUDFRevision) {
            if (!(track->fileSystems & kFSUDF) || track->udfRevision == 0)
                return false;
            label = Text(kLabelStrings, kStrUDFRevisionLabel);
            value = QString::asprintf("%d.%02x", track->udfRevision >> 8, track->udfRevision & 0xFF);
        } else if (id.Kind() == kDetailISRC) {
            label = Text(kLabelStrings, kStrISRCLabel);
            value = QString::fromStdString(track->isrc);
        } else if (id.Kind() == kDetailCDTextTitle || id.Kind() == kDetailCDTextPerformer) {
            const bool title = id.Kind() == kDetailCDTextTitle;
            label = Text(kLabelStrings, title ? kStrCDTextTitleLabel : kStrCDTextPerformerLabel);
            value = QString::fromStdString(title ? track->cdTextTitle : track->cdTextPerformer);
        } else if (id.Kind() == kDetailFirstVolume || id.Kind() == kDetailSecondVolume) {
            const int bit = NthNamedFileSystem(*track, id.Kind() == kDetailFirstVolume ? 1 : 2);
            if (bit < 0)
                return false;
            label = Text(kFileSystemStrings, int16_t(bit + 2)) + u':';
            value = QString::fromStdString(VolumeName(*track, bit));
        }
    }
    return !value.isEmpty();
}

QString CDiscInfoTable::GetTextForColumn(const ID& id, uint32_t column) const
{
    const bool title = column == kTitleColumn;
    if (id.Group() == ID::kMedium || id.Group() == ID::kContent) {
        if (!title)
            return QString();
        if (id.IsHeader())
            return Text(kTableStrings, id.Group() == ID::kMedium ? kStrMediumHeader : kStrContentHeader);
        QString label, value;
        LabelAndValue(id, label, value);
        return label + u'\t' + value;
    }
    if (id.Group() != ID::kTracks)
        return QString();
    if (id.IsHeader())
        return Text(kTableStrings, title                    ? kStrTracksHeader
                                   : column == kStartColumn ? kStrTracksStart
                                                            : kStrTracksSize);
    if (id.IsSessionID()) {
        const auto session = std::find_if(fFacts.sessions.begin(), fFacts.sessions.end(),
                                          [&](const auto& s) { return s.session == id.Session(); });
        if (session == fFacts.sessions.end())
            return QString();
        if (title)
            return Text(kTableStrings, kStrSession) + u' ' + QString::number(session->session) +
                   (session->open ? u' ' + Text(kTableStrings, kStrOpenSession) : QString());
        if (column == kStartColumn)
            return StartText(session->start);
        return session->open ? Text(kLabelStrings, kStrNotYetWritten) : SizeText(session->length);
    }
    const tDiscTrackInfo* track = fFacts.Track(id.Track());
    if (id.IsTrackID()) {
        if (title)
            return Text(kTableStrings, kStrTrack) + u' ' + QString::number(id.Track());
        if (track == nullptr)
            return QString();
        if (column == kStartColumn)
            return StartText(track->start);
        return track->blank ? Text(kLabelStrings, kStrNotYetWritten) : SizeText(track->length, track->kind);
    }
    if (!title)
        return QString();
    QString label, value;
    LabelAndValue(id, label, value);
    return label + u'\t' + value;
}

int32_t CDiscInfoTable::LabelWidth(const ID& id) const
{
    return id.Group() == ID::kTracks ? fDetailLabelWidth : fItemLabelWidth;
}

// Disclosure, copying and dragging.

void CDiscInfoTable::ToggleDisclosureAtIndex(STableIndex index, uint32_t modifiers)
{
    fRows.Toggle(GetItemAt(index), modifiers);
    THugeMultiColumnTableView::ToggleDisclosureAtIndex(index, modifiers);
}

QString CDiscInfoTable::SelectionText()
{
    return UOutlineTable::SelectedRowsText(
        *this, [this](STableIndex row, uint32_t column) { return GetTextForColumn(GetItemAt(row), column); });
}

void CDiscInfoTable::CopySelectionToScrap()
{
    UOutlineTable::PutOnClipboard(SelectionText());
}

void CDiscInfoTable::AddDragFlavors(CDragTask& task)
{
    THugeMultiColumnTableView::AddDragFlavors(task);
    UOutlineTable::AddTextFlavors(task, GetView(), SelectionText());
}

OSStatus CDiscInfoTable::ProcessCommand(const HICommandExtended& command)
{
    if (command.commandID == kCopyCommand) {
        CopySelectionToScrap();
        return noErr;
    }
    return THugeMultiColumnTableView::ProcessCommand(command);
}

CHIView CDiscInfoTable::CreateNewCellForData(STableIndex)
{
    const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
    return CreateTView<CDiscInfoTableCell>(&frame, nullptr);
}

QUrl CDiscInfoTable::MakerLookupURL(const QString& identifier)
{
    TCFString format;
    if (identifier.isEmpty() || !CPreferences::RestoreNamedString(format, TCFString(kMakerLookupKey)))
        return {};
    const QString pattern = QString::fromStdString(format.UTF8()).trimmed();
    if (!pattern.contains(QStringLiteral("^0")))
        return {};
    // Every character but letters, digits and -._~ is escaped, so the identifier stays one value.
    const QString escaped = QString::fromLatin1(identifier.toUtf8().toPercentEncoding());
    const QUrl url(QString(pattern).replace(QStringLiteral("^0"), escaped), QUrl::StrictMode);
    return CUpdateCheck::IsOpenableURL(url) ? url : QUrl();
}

bool CDiscInfoTable::DoManufacturerIDLookup(STableIndex row)
{
    if (GetItemAt(row) != ID(ID::kMedium, kMediumMakerID))
        return false;
    const QUrl url = MakerLookupURL(QString::fromStdString(fFacts.manufacturerID));
    return !url.isEmpty() && platform::OpenURL(url.toString(QUrl::FullyEncoded));
}

// The cell.

CDiscInfoTable* CDiscInfoTableCell::GetTable()
{
    return dynamic_cast<CDiscInfoTable*>(GetMultiColumnTableView());
}

CDiscInfoTableItemID CDiscInfoTableCell::GetCellData()
{
    CDiscInfoTable* table = GetTable();
    return table != nullptr ? table->GetItemAt(GetCellIndex()) : CDiscInfoTableItemID();
}

bool CDiscInfoTableCell::GetIsSelected()
{
    CDiscInfoTable* table = GetTable();
    return table != nullptr && table->CellIsSelected(GetCellIndex());
}

// The same colours as the recorder table, so that the two information windows look alike.
TRGBColor CDiscInfoTableCell::GetTextColor()
{
    if (GetCellData().IsHeader())
        return TRGBColor{1.f, 1.f, 1.f, 1.f};
    return CRecorderInfoTable::TableContentTextColor(GetIsSelected() && IsActive(), GetView()->palette());
}

TRGBColor CDiscInfoTableCell::GetBackgroundColor()
{
    if (GetCellData().IsHeader())
        return CRecorderInfoTable::TableHeaderBackgroundColor(GetIsSelected(), IsActive());
    return CRecorderInfoTable::TableContentBackgroundColor(GetIsSelected(), IsActive(), GetView()->palette());
}

void CDiscInfoTableCell::UpdateCell()
{
    CDiscInfoTable* table = GetTable();
    const bool makerRow =
        table != nullptr &&
        GetCellData() == CDiscInfoTableItemID(CDiscInfoTableItemID::kMedium, kMediumMakerID) &&
        !CDiscInfoTable::MakerLookupURL(QString::fromStdString(table->Facts().manufacturerID)).isEmpty();
    if (!makerRow) {
        delete fInfoButton.data();
        return;
    }
    if (fInfoButton == nullptr) {
        fInfoButton = new QToolButton(GetView());
        fInfoButton->setObjectName(QStringLiteral("Info"));
        fInfoButton->setText(Text(kLabelStrings, kInfoButtonIndex));
        fInfoButton->setToolTip(Text(kLabelStrings, kInfoTipIndex));
        fInfoButton->setMaximumWidth(90);
        QObject::connect(fInfoButton.data(), &QToolButton::clicked, GetView(), [this] {
            if (CDiscInfoTable* owner = GetTable())
                owner->DoManufacturerIDLookup(GetCellIndex());
        });
    }
    fInfoButton->hide();  // placed and shown where the value is drawn
}

TCFString CDiscInfoTableCell::GetTextForColumn(uint32_t column)
{
    CDiscInfoTable* table = GetTable();
    return table != nullptr ? TCFString(table->GetTextForColumn(GetCellData(), column)) : TCFString();
}

void CDiscInfoTableCell::DrawColumnOfCell(const QRegion&, CGContext* context, const CColumnDescriptor& column)
{
    CDiscInfoTable* table = GetTable();
    if (table == nullptr)
        return;
    const CDiscInfoTableItemID id = GetCellData();
    int32_t indent = 0;
    if (column.id == CDiscInfoTable::kTitleColumn)
        indent = DrawDisclosureTriangle(context, *table, column);
    else if (id.Group() != CDiscInfoTableItemID::kTracks)
        return;
    DrawLabelAndValue(context, column, indent);
}

void CDiscInfoTableCell::DrawLabelAndValue(CGContext* context, const CColumnDescriptor& column,
                                           int32_t indent)
{
    CDiscInfoTable* table = GetTable();
    const CDiscInfoTableItemID id = GetCellData();
    const QStringList parts = table->GetTextForColumn(id, column.id).split(u'\t');
    const TRect bounds = Bounds();
    const float margin = float(table->GetColumnMarginPixels());
    const float left = bounds.MinX() + float(column.offset + indent) + (indent == 0 ? margin : 0.f);
    const float right = bounds.MinX() + float(column.offset + column.width) - margin;
    if (right <= left)
        return;
    QPainter& painter = context->Painter();
    painter.save();
    painter.setPen(GetTextColor().ToQColor());
    const QFont plain = GetView()->font();
    // Headers, and the names of sessions and tracks, stand out; their numbers do not.
    const bool header =
        id.IsHeader() || ((id.IsSessionID() || id.IsTrackID()) && column.id == CDiscInfoTable::kTitleColumn);
    const auto drawText = [&](const QString& text, float from, const QFont& font) {
        painter.setFont(font);
        const QRectF line(from, bounds.MinY(), right - from, bounds.Height());
        if (line.width() > 0)
            painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(text, Qt::ElideMiddle, int(line.width())));
    };
    if (parts.size() < 2) {
        drawText(parts.value(0), left, header ? LabelFont(plain) : plain);
    } else {
        // An item: its label in bold, the values of one group lined up after the widest label.
        drawText(parts[0], left, LabelFont(plain));
        const float valueLeft = left + float(table->LabelWidth(id) + kLabelGap);
        drawText(parts[1], valueLeft, plain);
        // The Info button stands just right of the maker identifier.
        if (fInfoButton != nullptr && column.id == CDiscInfoTable::kTitleColumn) {
            painter.setFont(plain);
            const int x = int(valueLeft) + painter.fontMetrics().horizontalAdvance(parts[1]) + int(margin);
            const QSize size = fInfoButton->sizeHint().boundedTo(QSize(90, int(bounds.Height())));
            const QPoint place(x, int(bounds.MinY() + (bounds.Height() - float(size.height())) / 2));
            if (fInfoButton->pos() != place || fInfoButton->size() != size)
                fInfoButton->setGeometry(QRect(place, size));
            if (fInfoButton->isHidden())
                fInfoButton->show();
        }
    }
    painter.restore();
}
