/*
 * Runs a modal sheet for one node of a disc tree and writes the confirmed edits back to its
 * builder. RunInfoSheet drives the sequence: it makes a folder if none was given, builds the
 * window with IInfoSheet, fills it with DisplayNode, then repeats the modal loop until CheckName
 * accepts the name or the user cancels. Only after OK are visibility and disc settings stored, and
 * a folder made for the sheet is removed again on cancel or on an exception. Between these steps
 * fNode keeps the node as it was when displayed, fPicture keeps the chosen picture, and sCurrent
 * points at the running sheet.
 */
#include "mainwindow/CInfoSheet.h"

#include "builders/CHFSBuilder.h"
#include "core/LException.h"
#include "core/types/Formatting.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CISOBuilderPane.h"
#include "platform/Errors.h"
#include "platform/windowing/Choosers.h"
#include "views/controls/UColorPicker.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/images/UIconFactory.h"
#include "views/toolkit/UViews.h"
#include "views/wells/TCustomIconView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Entries of the kind and count texts.
enum : int16_t {
    // Positions in the string list kKindStrings, read through Text(). 14 to 21 are pieces of the
    // size and count line, 26 to 30 are whole kind names.
    kAndItem = 14,
    kOneFileItem = 15,
    kFilesItem = 16,
    kOneDirectoryItem = 17,
    kDirectoriesItem = 18,
    kOneFolderItem = 19,
    kFoldersItem = 20,
    kOtherDataItem = 21,
    kDiscKindItem = 26,
    kProgramKindItem = 27,
    kDocumentKindItem = 28,
    kFolderKindItem = 29,
    kDirectoryKindItem = 30,
};
// Position in the separate list kPhotoDiscStrings, so it must not be passed to Text().
constexpr int16_t kPhotoAutorunItem = 3;
// The Finder flag bit that hides an item on a Mac volume.
constexpr uint16_t kFinderInvisible = 0x4000;
constexpr uint32_t kApplicationType = uint32_t(platform::FourCharCode("APPL"));
// Tree sizes are counted in sectors of this many bytes; 10 sectors show as 20480 bytes.
constexpr int32_t kSectorBytes = 2048;
constexpr int kFolderNameTries = 100;
constexpr std::array<const char*, 5> kProgramExtensions{".exe", ".com", ".bat", ".pif", ".scr"};

TCFString Text(int16_t item)
{
    return TCFString::Res(CInfoSheet::kKindStrings, item);
}

// Gives null when the view holds a widget of another class, so callers test the result before they
// use it.
template <class Widget>
Widget* As(const CHIView& view)
{
    return qobject_cast<Widget*>(view.Get());
}

// Serves labels and edit fields alike, because the same id may be either kind of widget. Any other
// widget is left untouched.
void SetText(const CHIView& view, const QString& text)
{
    if (auto* label = As<QLabel>(view))
        label->setText(text);
    else if (auto* field = As<QLineEdit>(view))
        field->setText(text);
}

// A node counts as a folder by its directory pointer alone; no flag is consulted.
bool IsFolder(const tISO9660Node& node)
{
    return node.dir != nullptr;
}

// Either sign is enough: the executable flag of the node or the Mac file type APPL.
bool IsProgram(const tISO9660Node& node)
{
    return (node.flags & kISONodeExecutable) != 0 || node.finderInfo.fdType == kApplicationType;
}

// The icon of an item: the desktop's icon of the file it came from, else one of the theme's.
TIconRef NodeIcon(const tISO9660Node& node, bool root)
{
    // The root skips the source file's icon and gets a disc icon. A null desktop icon falls
    // through to the theme icons below.
    if ((node.flags & kISONodeFromFile) != 0 && !root)
        if (TIconRef icon(node.spec); !icon.IsNull())
            return icon;
    QStyle* style = QApplication::style();
    if (root)
        return TIconRef(
            QIcon::fromTheme(QStringLiteral("media-optical"), style->standardIcon(QStyle::SP_DriveCDIcon)));
    // Folders are tested before programs, so a folder whose flags also mark it executable still
    // gets the folder icon.
    if (IsFolder(node))
        return TIconRef(QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirIcon)));
    if (IsProgram(node))
        return TIconRef(QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                         style->standardIcon(QStyle::SP_ComputerIcon)));
    return TIconRef(
        QIcon::fromTheme(QStringLiteral("text-x-generic"), style->standardIcon(QStyle::SP_FileIcon)));
}

// The builder's null folder is its root.
CISODir* TopOf(CISODir* root, CISODir* folder)
{
    return folder != nullptr ? folder : root;
}

// Shows the builder's tree afresh in the pane after the sheet added or took out a folder.
void RefreshPane(CISOBuilderPane* pane)
{
    // A sheet run without a pane, or with a pane that has no manager, needs no redraw.
    if (pane == nullptr || pane->GetISOManager() == nullptr)
        return;
    pane->GetISOManager()->RefreshHierarchy(0);
    pane->InvalidateSortedList();
}

// A folder at the top of the disc for the sheet to name: the list's name for new folders, numbered
// when the disc holds that name already.
CISODir* MakeFolder(CISOBuilder& builder, CISOBuilderPane* pane)
{
    // The pane's manager supplies the name for new folders; the fixed English name serves when
    // there is no manager to ask.
    const TCFString base = pane != nullptr && pane->GetISOManager() != nullptr
                               ? pane->GetISOManager()->DefaultFolderName()
                               : TCFString(QStringLiteral("untitled folder"));
    // Tries the plain name first and then numbers from 2: "untitled folder", "untitled folder 2",
    // up to "untitled folder 100". Only a duplicate name leads to another try; any other error is
    // thrown at once, and so is the duplicate error after the last try.
    for (int attempt = 1; attempt <= kFolderNameTries; ++attempt) {
        const TCFString name =
            attempt == 1 ? base : TCFString(base.Ref() + QStringLiteral(" %1").arg(attempt));
        CISODir* made = nullptr;
        const int32_t result = builder.AddDirectory(builder.GetRoot(), name, nullptr, &made);
        if (result == kNoErr)
            return made;
        if (result != kErrDuplicateName)
            LException::Throw(result);
    }
    LException::Throw(kErrDuplicateName);
}

QColor ToQColor(const std::array<uint16_t, 3>& rgb)
{
    return QColor::fromRgba64(rgb[0], rgb[1], rgb[2]);
}

// Turns each component from 0..1 into 16 bits. Clamping first keeps the product within uint16_t:
// 0.5 gives 32767.5 and rounds to 32768, while 1.2 is held at 1.0 and gives 65535.
std::array<uint16_t, 3> FromColour(const TRGBColor& colour)
{
    const auto component = [](float value) {
        return uint16_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535));
    };
    return {component(colour.red), component(colour.green), component(colour.blue)};
}

}  // namespace

CInfoSheet::CInfoSheet(CDirectorOwner* owner) : CNibDialogDirector(owner) {}

CInfoSheet::~CInfoSheet()
{
    // Clears the pointer only if it is this sheet's own, so destroying one sheet cannot unregister
    // another.
    if (sCurrent == this)
        sCurrent = nullptr;
}

// ---- running

bool CInfoSheet::RunInfoSheet(CWindow* parent, CISOBuilder* builder, CISOBuilderPane* pane, CISODir*& folder,
                              int32_t& index)
{
    // Null for a builder that is not an HFS one; the disc-level settings are read and stored only
    // when this is set.
    auto* hfs = dynamic_cast<CHFSBuilder*>(builder);
    bool madeFolder = false;
    // Without a disc root there is no place for the folder; the sheet then shows the disc's settings.
    if (folder == nullptr && index == 0 && builder != nullptr && builder->GetRoot() != nullptr) {
        // Assigns the caller's own variable, so everything below, and the caller afterwards, works
        // with the new folder. madeFolder remembers that it has to be undone on cancel.
        folder = MakeFolder(*builder, pane);
        madeFolder = true;
        RefreshPane(pane);
    }
    // True when there is no builder, or when (null, 0) was asked for and no folder could be made.
    // All access to a node is then skipped.
    bool noNode = builder == nullptr || (folder == nullptr && index == 0);
    if (!noNode) {
        // A file whose source went away is still shown; an address outside the tree is not.
        const int32_t verified = builder->Verify(folder, index);
        if (verified != kNoErr && verified != kErrFileNotFound)
            LException::Throw(verified);
    }
    // The root may arrive as null or as its own pointer, and TopOf makes both compare equal. The
    // index must be 0 as well, since a file at the top level has the root as its folder but an
    // index from 1.
    const bool root = !noNode && TopOf(builder->GetRoot(), folder) == builder->GetRoot() && index == 0;
    const bool disc = root && hfs != nullptr;

    // The folder made for the sheet goes again when the sheet is cancelled or could not be shown.
    const auto dropMadeFolder = [&] {
        if (!madeFolder)
            return;
        // Remove must come before the reset, because it still needs the pointer. Setting folder to
        // null then gives the caller back the (null, 0) it passed in.
        builder->Remove(folder, 0);
        folder = nullptr;
        RefreshPane(pane);
    };
    auto sheet = std::make_unique<CInfoSheet>(gApplication);
    int32_t ending = 0;
    TCFString name;
    try {
        sheet->IInfoSheet(gApplication, disc, noNode);
        if (parent != nullptr)
            sheet->GetNibDialog()->SetSheetWindowParent(parent);
        sheet->DisplayNode(builder, folder, index);
        sCurrent = sheet.get();
        // A refused name goes round again in the same window, so the user's other edits are kept.
        // Cancel leaves at once, and without a node there is no name to check.
        for (;;) {
            ending = sheet->DoModalDialog(cmdOK);
            if (ending != cmdOK || noNode || sheet->CheckName(builder, folder, index, name))
                break;
        }
    } catch (...) {
        dropMadeFolder();
        throw;
    }
    const bool confirmed = ending == cmdOK;
    // The root is left out: its invisible box is hidden and it has no position to follow.
    if (confirmed && !noNode && !root) {
        CISODir* container = sheet->fNode.parent;
        // A rename may have moved the file within its folder.
        const auto follow = [&] {
            tISO9660Node renamed;
            if (index != 0 && builder->GetNodeInfo(folder, name, renamed) == kNoErr)
                index = renamed.index;
        };
        // Needed before SetIsInvisible, which would otherwise address whatever file now stands at
        // the old index.
        follow();
        if (auto* invisible = As<QCheckBox>(sheet->View(kInvisibleID)))
            builder->SetIsInvisible(folder, index, invisible->isChecked());
        // The index is looked up once more after the names are updated, so that the caller
        // receives the position valid on return.
        builder->UpdateNames(container, false);
        follow();
    }
    // An HFS builder without a root also comes here: it has no node to edit, but its disc settings
    // were shown and can be stored.
    if (confirmed && (disc || noNode) && hfs != nullptr)
        sheet->StoreDiscSettings(*hfs);
    if (!confirmed)
        dropMadeFolder();
    sheet.reset();
    return confirmed;
}

// ---- making and filling

void CInfoSheet::IInfoSheet(CDirectorOwner* owner, bool disc, bool noNode)
{
    // Set before the window is filled, because DisplayNode chooses its branches by these two
    // flags.
    fDisc = disc;
    fNoNode = noNode;
    // The icon well is a toolkit view, which the nib makes only once the toolkit is registered.
    if (const OSStatus status = UViews::Initialize(); status != noErr)
        LException::Throw(status);
    CNibDialog* window =
        INibDialogDirector(TCFString(kNib), TCFString(disc || noNode ? kDiscWindow : kItemWindow), owner);
    for (const THIViewID& id : {kNameID, kKindID, kSizeID, kWhereID, kCreatedID, kModifiedID, kIconID})
        window->FindHIView(id, true);
    fIconView = GetTViewFromControl<TCustomIconView>(window->FindHIView(kIconID, true), true);
    // Gives the view menu a defined choice until DisplayDisc replaces it with the stored one.
    if (auto* view = As<QComboBox>(View(kViewID)))
        view->setCurrentIndex(0);
    if (auto* background = As<QComboBox>(View(kBackgroundID)))
        QObject::connect(background, &QComboBox::currentIndexChanged, background,
                         [this] { BackgroundSettingChanged(); });
    if (const CHIView colour = View(kColourID)) {
        // The view is made into a colour well first; the prompt, the colour and the click handler
        // below all work on that well.
        UColorPicker::MakeColorWell(colour);
        UColorPicker::SetWellPrompt(colour,
                                    TCFString(QStringLiteral("Background colour of the disc window")));
        if (auto* button = As<QPushButton>(colour))
            QObject::connect(button, &QPushButton::clicked, button, [colour] {
                // Starts the picker from the well's present colour and writes back only when a
                // colour was picked, so cancelling keeps the old one.
                TRGBColor picked = UColorPicker::GetWellColor(colour);
                if (UColorPicker::PickColor(picked, CGPoint{},
                                            UColorPicker::GetColorWellAttachment(colour)->GetPrompt()))
                    UColorPicker::SetWellColor(colour, picked);
            });
    }
    if (auto* select = As<QPushButton>(View(kPictureButtonID)))
        QObject::connect(select, &QPushButton::clicked, select, [this] { DoSelectBackgroundPicture(); });
    if (auto* name = As<QLineEdit>(View(kNameID)))
        name->setEnabled(!noNode);
    // Sets the enabled states explicitly, since setCurrentIndex sends no signal when the index
    // stays the same.
    BackgroundSettingChanged();
}

// Finds a view by id and returns an empty one when there is no window. Callers test it or go
// through As(), because the item window and the disc window need not hold the same controls.
CHIView CInfoSheet::View(const THIViewID& id) const
{
    CNibDialog* window = GetNibDialog();
    return window != nullptr ? window->FindHIView(id, false) : CHIView();
}

void CInfoSheet::DisplayNode(CISOBuilder* builder, CISODir* folder, int32_t index)
{
    // Starts from an empty node, so nothing of an earlier item remains when there is no node to
    // read.
    fNode = tISO9660Node();
    bool root = false;
    if (!fNoNode && builder != nullptr) {
        if (const int32_t result = builder->GetNodeInfo(folder, index, fNode); result != kNoErr)
            LException::Throw(result);
        root = TopOf(builder->GetRoot(), folder) == builder->GetRoot() && index == 0;
    }
    auto* hfs = dynamic_cast<CHFSBuilder*>(builder);
    // A sheet without a node uses the disc window too, and therefore gets the disc icon.
    if (fDisc || fNoNode) {
        fIconView->SetDefaultIcon(NodeIcon(fNode, true));
        // An empty icon buffer means the disc has no icon of its own; the null icon then lets the
        // default one stand.
        fIconView->SetCustomIcon(hfs != nullptr && !hfs->GetCustomIcon().empty()
                                     ? UIconFactory::IconFromBuffer(hfs->GetCustomIcon())
                                     : TIconRef());
        // Must follow SetCustomIcon, because the hints depend on whether the well holds a custom
        // icon.
        UpdateCustomIconText();
        // When RunInfoSheet set the flags, the else branch is reached only without a node, as a
        // disc sheet requires an HFS builder.
        if (hfs != nullptr)
            DisplayDisc(*hfs, folder);
        else
            for (const THIViewID& id : {kViewID, kBackgroundID, kColourID, kPictureButtonID, kAutorunID})
                View(id).SetEnabled(false);
    } else {
        fIconView->SetDefaultIcon(NodeIcon(fNode, false));
    }
    if (!fNoNode && builder != nullptr)
        DisplayItem(*builder, folder, index, root);
    // Runs after the controls above may have been disabled: a disabled background menu also turns
    // off the picture name.
    BackgroundSettingChanged();
}

// Copies the disc's settings into the controls. For a photo disc it also sets the builder's root
// view to icons and locks the view and autorun menus.
void CInfoSheet::DisplayDisc(CHFSBuilder& hfs, CISODir* folder)
{
    auto* view = As<QComboBox>(View(kViewID));
    if (view != nullptr)
        view->setCurrentIndex(std::clamp<int>(hfs.GetRootView(), 1, 3) - 1);
    if (hfs.GetIsPhotoDisc()) {
        // A photo disc opens as icons: its pictures are what the window is for.
        hfs.SetRootView(1);
        if (view != nullptr) {
            view->setCurrentIndex(0);
            view->setEnabled(false);
        }
    }
    if (auto* autorun = As<QComboBox>(View(kAutorunID))) {
        if (hfs.GetIsPhotoDisc()) {
            // Added without item data, so this text can never be mistaken for a program's name.
            autorun->addItem(TCFString::Res(kPhotoDiscStrings, kPhotoAutorunItem).Ref());
            autorun->setCurrentIndex(autorun->count() - 1);
            autorun->setEnabled(false);
        } else if (hfs.GetIsHybrid()) {
            autorun->setEnabled(true);
            CISODir* top = TopOf(hfs.GetRoot(), folder);
            const TCFString chosen = hfs.GetWindowsAutorunAppPath();
            // Nodes are numbered from 1, and only the direct contents of the top folder are
            // offered, not those of its subfolders.
            for (int32_t k = 1; top != nullptr && k <= hfs.GetNumSubnodes(top); ++k) {
                tISO9660Node item;
                if (hfs.GetNodeInfo(top, k, item) != kNoErr || IsFolder(item) ||
                    !IsWindowsProgramName(item.name))
                    continue;
                // The true value marks the entry as a program; StoreDiscSettings relies on it to
                // tell programs from the menu's other entries.
                autorun->addItem(item.name.Ref(), QVariant(true));
                // The stored program is matched without regard to case. If it is not among the
                // entries, the menu keeps its present choice.
                if (item.name.Ref().compare(chosen.Ref(), Qt::CaseInsensitive) == 0)
                    autorun->setCurrentIndex(autorun->count() - 1);
            }
        } else {
            autorun->setEnabled(false);
        }
    }
    if (auto* background = As<QComboBox>(View(kBackgroundID)))
        background->setCurrentIndex(std::clamp<int>(hfs.GetBackgroundOption(), 1, 3) - 1);
    // A working copy: a newly chosen picture changes only this field until StoreDiscSettings
    // writes it back.
    fPicture = hfs.GetBackgroundPictureSpec();
    ShowPictureName();
    if (const CHIView colour = View(kColourID)) {
        const QColor c = ToQColor(hfs.GetBackgroundColor());
        UColorPicker::SetWellColor(colour,
                                   TRGBColor(float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f));
    }
}

void CInfoSheet::DisplayItem(CISOBuilder& builder, CISODir* folder, int32_t index, bool root)
{
    TCFString shown;
    builder.GetNameForDisplay(folder, index, shown);
    SetText(View(kNameID), shown.Ref());
    const bool macNaming = builder.GetNaming() == kISONamingLong;
    int16_t kind = kDocumentKindItem;
    // The root is tested before IsFolder, so that it is named a disc even though its node may have
    // a directory.
    if (root)
        kind = kDiscKindItem;
    else if (IsFolder(fNode))
        kind = macNaming ? kFolderKindItem : kDirectoryKindItem;
    else if (IsProgram(fNode))
        kind = kProgramKindItem;
    SetText(View(kKindID), Text(kind).Ref());
    if (IsFolder(fNode)) {
        tISOTreeInfo info;
        builder.GetInfo(info, fNode.dir);
        // For the whole disc the builder's own estimate replaces the sector total of the tree; the
        // file and folder counts stay.
        if (root)
            info.sectors = builder.GetApproximateNumSectors();
        SetText(View(kSizeID), FormatDirectoryInfo(info, macNaming).Ref());
    } else {
        // The size is both forks together. The cast makes the sum in 64 bits: 3,000,000,000 and
        // 2,000,000,000 bytes give 5,000,000,000, more than 32 bits can hold.
        SetText(View(kSizeID),
                BytesToSmartMBString(int64_t(fNode.resourceLength) + fNode.dataLength, true).Ref());
    }
    // Only an item that came from a file has a source path; others show a dash.
    SetText(View(kWhereID), (fNode.flags & kISONodeFromFile) != 0
                                ? QString::fromStdString(fNode.spec.GetPOSIXPath())
                                : QStringLiteral("-"));
    SetText(View(kCreatedID), FormatTimeString(fNode.creationDate).Ref());
    SetText(View(kModifiedID), FormatTimeString(fNode.modificationDate).Ref());
    if (auto* invisible = As<QCheckBox>(View(kInvisibleID))) {
        // Ticked if either the Finder flag of the node or the builder's own mark hides the item.
        invisible->setChecked((fNode.finderInfo.fdFlags & kFinderInvisible) != 0 ||
                              builder.IsInvisible(folder, index));
        invisible->setVisible(!root);
    }
}

// ---- names

bool CInfoSheet::CheckName(CISOBuilder* builder, CISODir* folder, int32_t index, TCFString& name)
{
    // Emptied first, so a refusal leaves no name from an earlier round of the loop.
    name = TCFString();
    auto* field = As<QLineEdit>(View(kNameID));
    if (builder == nullptr || field == nullptr)
        return false;
    TCFString shown;
    builder->GetNameForDisplay(folder, index, shown);
    TCFString typed(field->text());
    // The displayed name can differ from the stored one. Unedited text therefore returns the
    // stored name and skips the check, so that opening the sheet and pressing OK renames nothing.
    if (typed == shown) {
        builder->GetName(folder, index, name);
        return true;
    }
    if (!builder->CheckName(folder, index, typed, false)) {
        // Selects the refused text so that the user can type over it when the loop shows the sheet
        // again.
        field->setFocus();
        field->selectAll();
        return false;
    }
    name = typed;
    return true;
}

// The counterpart of DisplayDisc, called only after OK. Menu positions are stored plus one, so
// entry 1 of the background menu becomes option 2, the colour.
void CInfoSheet::StoreDiscSettings(CHFSBuilder& hfs)
{
    if (auto* view = As<QComboBox>(View(kViewID)))
        hfs.SetRootView(hfs.GetIsPhotoDisc() ? 1 : uint8_t(view->currentIndex() + 1));
    // Only a custom icon is stored. Without one the builder gets an empty buffer, which
    // DisplayNode reads as no icon.
    const TIconRef icon = GetCustomIcon();
    const QByteArray family = icon.IsNull() ? QByteArray() : UIconFactory::FamilyOf(icon);
    hfs.SetCustomIcon(std::vector<uint8_t>(family.begin(), family.end()));
    if (auto* background = As<QComboBox>(View(kBackgroundID)))
        hfs.SetBackgroundOption(uint8_t(background->currentIndex() + 1));
    hfs.SetBackgroundPictureSpec(fPicture);
    if (const CHIView colour = View(kColourID))
        hfs.SetBackgroundColor(FromColour(UColorPicker::GetWellColor(colour)));
    TCFString program;
    if (auto* autorun = As<QComboBox>(View(kAutorunID));
        autorun != nullptr && hfs.GetIsHybrid() && !hfs.GetIsPhotoDisc())
        if (autorun->currentData().toBool())
            program = TCFString(autorun->currentText());
    // Called in every case: with no program selected the empty path replaces an earlier choice.
    hfs.SetWindowsAutorunAppPath(program, true);
}

// ---- texts

TCFString CInfoSheet::FormatFileCount(const tISOTreeInfo& info, bool macNaming)
{
    // Singular and plural are separate entries, and naming decides between folder and directory.
    // With long naming, 1 file and 3 folders join entries 15, 14 and 20; zero takes the plural.
    const int16_t folders = macNaming ? (info.numFolders == 1 ? kOneFolderItem : kFoldersItem)
                                      : (info.numFolders == 1 ? kOneDirectoryItem : kDirectoriesItem);
    QString text = Text(info.numFiles == 1 ? kOneFileItem : kFilesItem).Ref() + QLatin1Char(' ') +
                   Text(kAndItem).Ref() + QLatin1Char(' ') + Text(folders).Ref();
    // ^0 stands for the files and ^1 for the folders, so the joined text can be filled in one pass
    // for each number.
    text.replace(QLatin1String("^0"), QString::number(info.numFiles));
    text.replace(QLatin1String("^1"), QString::number(info.numFolders));
    return TCFString(text);
}

TCFString CInfoSheet::FormatDirectorySize(const tISOTreeInfo& info)
{
    QString text = BytesToSmartMBString(info.sectors * kSectorBytes, true).Ref();
    // The part about other data is added only when there is some. It follows directly, so any
    // separator has to be in the string entry itself.
    if (info.otherSectors > 0) {
        QString other = Text(kOtherDataItem).Ref();
        other.replace(QLatin1String("^1"),
                      BytesToSmartMBString(info.otherSectors * kSectorBytes, true).Ref());
        text += other;
    }
    return TCFString(text);
}

TCFString CInfoSheet::FormatDirectoryInfo(const tISOTreeInfo& info, bool macNaming)
{
    return TCFString(FormatDirectorySize(info).Ref() + QStringLiteral(", ") +
                     FormatFileCount(info, macNaming).Ref());
}

// Takes seconds since the start of 1970 in UTC and shows them in local time, in the short date and
// time formats of the user's locale.
TCFString CInfoSheet::FormatTimeString(int64_t seconds)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QLocale locale;
    return TCFString(locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
                     locale.toString(when.time(), QLocale::ShortFormat));
}

bool CInfoSheet::IsWindowsProgramName(const TCFString& name)
{
    // The ending is compared without regard to case, and something must stand before it:
    // "SETUP.EXE" passes, but ".exe" alone is no longer than its extension and fails.
    return std::any_of(kProgramExtensions.begin(), kProgramExtensions.end(), [&name](const char* extension) {
        return name.Ref().endsWith(QLatin1String(extension), Qt::CaseInsensitive) &&
               name.Length() > int32_t(std::char_traits<char>::length(extension));
    });
}

// ---- the icon and the background

TIconRef CInfoSheet::GetCustomIcon() const
{
    return fIconView != nullptr ? fIconView->GetCustomIcon() : TIconRef();
}

void CInfoSheet::UpdateCustomIconText()
{
    // Exactly one of the two hints is visible: paste for an empty well, clear for a filled one.
    // Call this after each change of the custom icon.
    const bool custom = fIconView != nullptr && fIconView->HasCustomIcon();
    View(kPasteHintID).SetVisible(!custom);
    View(kClearHintID).SetVisible(custom);
}

TCustomIconView* CInfoSheet::IconViewHasFocus() const
{
    // Decides for both DoCommand and UpdateMenus whether the edit commands concern the icon; null
    // leaves them to the base class.
    return fIconView != nullptr && fIconView->GetView()->hasFocus() ? fIconView : nullptr;
}

void CInfoSheet::BackgroundSettingChanged()
{
    auto* background = As<QComboBox>(View(kBackgroundID));
    // A missing or disabled menu gives 0, which matches no option and turns all three controls
    // off. Entry 2 gives 3, the picture, and enables the button and the name but not the colour.
    const int32_t option =
        background != nullptr && background->isEnabled() ? background->currentIndex() + 1 : 0;
    View(kColourID).SetEnabled(option == kBackgroundColour);
    View(kPictureButtonID).SetEnabled(option == kBackgroundPicture);
    View(kPictureNameID).SetEnabled(option == kBackgroundPicture);
}

void CInfoSheet::DoSelectBackgroundPicture()
{
    const LFileTypeList pictures{
        {0,
         QStringLiteral("Pictures"),
         {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
          QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff")},
         {}}};
    const TCFString title(QStringLiteral("Choose the background picture of the disc window"));
    TFSSpec chosen;
    // Leaving the chooser without a file keeps the picture chosen before.
    if (!UNavigation::AskChooseAnyFile(chosen, &pictures, 0, &title, nullptr, nullptr, false))
        return;
    fPicture = chosen;
    ShowPictureName();
}

void CInfoSheet::ShowPictureName()
{
    // An empty path is the sign that no picture has been set.
    SetText(View(kPictureNameID),
            fPicture.GetPOSIXPath().empty() ? QStringLiteral("No picture chosen") : fPicture.GetName().Ref());
}

// ---- commands

void CInfoSheet::DoCommand(int32_t command)
{
    TCustomIconView* icon = IconViewHasFocus();
    // The range test relies on the edit commands for icons lying between cmdCut and cmdClear.
    // Everything else goes to the base class, as do these commands while another control has the
    // focus.
    if (icon == nullptr || command < cmdCut || command > cmdClear) {
        CNibDialogDirector::DoCommand(command);
        return;
    }
    // Taken before the switch, because cutting empties the well. With no custom icon, cut and copy
    // put the default one on the clipboard.
    const TIconRef shown = icon->HasCustomIcon() ? icon->GetCustomIcon() : icon->GetDefaultIcon();
    switch (command) {
    case cmdCut:
        UIconFactory::IconToScrap(shown);
        icon->SetCustomIcon(TIconRef());
        break;
    case cmdCopy: UIconFactory::IconToScrap(shown); break;
    case cmdPaste:
        // Without a usable icon on the clipboard the present one stays.
        if (UIconFactory::HavePasteableIcon())
            icon->SetCustomIcon(UIconFactory::IconFromScrap());
        break;
    case cmdClear: icon->SetCustomIcon(TIconRef()); break;
    default: break;
    }
    UpdateCustomIconText();
}

void CInfoSheet::UpdateMenus()
{
    // The base class goes first, and the icon's commands are then enabled on top of its result.
    CNibDialogDirector::UpdateMenus();
    if (TCustomIconView* icon = IconViewHasFocus()) {
        if (gBartender == nullptr)
            return;
        // Cut and clear need a custom icon to take away. Copy below is enabled regardless, since
        // the default icon can be copied too.
        if (icon->HasCustomIcon()) {
            gBartender->EnableCmd(cmdCut);
            gBartender->EnableCmd(cmdClear);
        }
        gBartender->EnableCmd(cmdCopy);
        if (UIconFactory::HavePasteableIcon())
            gBartender->EnableCmd(cmdPaste);
    }
}

int32_t CInfoSheet::ProcessHICommand(uint32_t command)
{
    if (command == kBackgroundCommand) {
        BackgroundSettingChanged();
        // Reported as not handled although the work is done, so that the event can still reach
        // other handlers.
        return eventNotHandledErr;
    }
    if (command == kSelectPictureCommand) {
        DoSelectBackgroundPicture();
        return eventNotHandledErr;
    }
    return CNibDialogDirector::ProcessHICommand(command);
}
