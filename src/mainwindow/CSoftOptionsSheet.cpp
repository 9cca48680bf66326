/*
 * Asks for the name, size, place and format of a new volume image in a sheet. RunSoftOptionsSheet
 * fills the controls from the caller's values, runs the sheet and writes the answers back only on
 * OK. While the user types, CVolumeSizeFilter checks the size and switches the OK button and the
 * message line together. The volume and format menus run parallel to fVolumes and fFormats, so a
 * menu index is also an index into its vector.
 */
#include "mainwindow/CSoftOptionsSheet.h"

#include "core/types/Formatting.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "images/CSoftPartition.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

template <class Widget>
Widget* As(const CHIView& view)
{
    return qobject_cast<Widget*>(view.Get());
}

}  // namespace

// ---- the size field

CVolumeSizeFilter::CVolumeSizeFilter(CHIView okButton, CHIView message)
    : fOKButton(std::move(okButton)), fMessage(std::move(message))
{
    // The base filter's range check is off because Monitor judges the range itself and explains it
    // in the message line.
    fRangeEnabled = false;
}

// Answers 0 for a usable size, else the index of the message to show. Letters and numbers too big
// for 64 bits fail to parse and get the same message as an empty field; 0 and negative numbers are
// too small, and kMaximumMB itself is still accepted.
int16_t CVolumeSizeFilter::MessageFor(const TCFString& text)
{
    bool ok = false;
    const qlonglong value = text.Ref().toLongLong(&ok, 10);
    if (text.IsEmpty() || !ok)
        return kEmptyMessage;
    if (value > kMaximumMB)
        return kTooLargeMessage;
    if (value <= 0)
        return kTooSmallMessage;
    return 0;
}

void CVolumeSizeFilter::Monitor(const TCFString& text)
{
    const int16_t message = MessageFor(text);
    fOKButton.SetEnabled(message == 0);
    fMessage.SetVisible(message != 0);
    // A valid size leaves the old text in the label, which is hidden by then.
    if (auto* label = As<QLabel>(fMessage); label != nullptr && message != 0)
        label->setText(TCFString::Res(CSoftOptionsSheet::kSheetStrings, message).Ref());
}

// ---- the sheet

CSoftOptionsSheet::CSoftOptionsSheet() : CNibDialogDirector(gApplication) {}

CSoftOptionsSheet::~CSoftOptionsSheet()
{
    if (sCurrent == this)
        sCurrent = nullptr;
}

void CSoftOptionsSheet::ISoftOptionsSheet()
{
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    for (const THIViewID& id : {kNameID, kSizeID, kVolumeID, kFormatID, kOKID, kMessageID})
        window->FindHIView(id, true);
}

std::vector<uint32_t> CSoftOptionsSheet::OfferedFormats()
{
    std::vector<uint32_t> formats;
    for (size_t k = 0; k < kValidFormats.size(); ++k) {
        // Bit k of the mask allows entry k, but the first entry needs no bit: a mask of binary 100
        // lets entries 0 and 2 through to the tool test.
        if (k != 0 && (sFormatsMask & (1u << k)) == 0)
            continue;
        // A format without a tool here would only fail once the user has waited for the image.
        if (CSoftPartition::FormatCommand(kValidFormats[k], "image", "name").empty())
            continue;
        formats.push_back(kValidFormats[k]);
    }
    return formats;
}

// A leading full stop becomes a bullet and each colon a space, so ".a:b" turns into "•a b". Full
// stops further on are kept.
TCFString CSoftOptionsSheet::CleanVolName(const TCFString& name)
{
    QString text = name.Ref();
    if (text.isEmpty())
        return name;
    if (text.startsWith(QLatin1Char('.')))
        text[0] = QChar(0x2022);
    text.replace(QLatin1Char(':'), QLatin1Char(' '));
    return TCFString(text);
}

bool CSoftOptionsSheet::RunSoftOptionsSheet(TCFString& name, int16_t* vRefNum, int32_t* sizeMB,
                                            uint32_t* format, CWindow* parent)
{
    auto sheet = std::make_unique<CSoftOptionsSheet>();
    sheet->ISoftOptionsSheet();
    CNibDialog* window = sheet->GetNibDialog();
    if (parent != nullptr)
        window->SetSheetWindowParent(parent);
    // This has to come before the menu is filled, since the menu's items are made from fVolumes in
    // its order.
    UHFSExtras::GetVolumes(sheet->fVolumes, true);

    const CHIView nameField = window->FindHIView(kNameID, true);
    As<QLineEdit>(nameField)->setText(name.Ref());
    auto* nameFilter = new CEditTextFilter;
    nameFilter->SetConstraints(true, 0);
    new CEditTextFilterAttachment(nameField, nameFilter);

    const CHIView sizeField = window->FindHIView(kSizeID, true);
    As<QLineEdit>(sizeField)->setText(QString::number(sizeMB != nullptr ? *sizeMB : 0));
    new CEditTextFilterAttachment(sizeField, new CVolumeSizeFilter(window->FindHIView(kOKID, true),
                                                                   window->FindHIView(kMessageID, true)));
    // Hidden after the size filter is attached, so the sheet opens without a message whatever the
    // starting size is.
    window->FindHIView(kMessageID, true).SetVisible(false);

    auto* volumes = As<QComboBox>(window->FindHIView(kVolumeID, true));
    for (const tVolume& volume : sheet->fVolumes) {
        QString text = TCFString::Res(kSheetStrings, kVolumeItem).Ref();
        text.replace(QLatin1String("^0"), UHFS::GetVolName(volume.vRefNum).Ref());
        text.replace(QLatin1String("^1"), BytesToSmartMBString(volume.freeBytes, true).Ref());
        volumes->addItem(text);
        // The item just added is the last one, so count() - 1 selects it. If the caller's volume
        // is not found, the menu keeps its first item.
        if (vRefNum != nullptr && volume.vRefNum == *vRefNum)
            volumes->setCurrentIndex(volumes->count() - 1);
    }

    sheet->fFormats = OfferedFormats();
    auto* formats = As<QComboBox>(window->FindHIView(kFormatID, true));
    for (const uint32_t code : sheet->fFormats) {
        // The name is looked up by the code's place in kValidFormats, not in the menu, because
        // formats left out would shift the numbers. The strings count from 1, so the entry at
        // index 2 takes string 3.
        const auto entry =
            std::find(kValidFormats.begin(), kValidFormats.end(), code) - kValidFormats.begin();
        formats->addItem(TCFString::Res(kFormatStrings, int16_t(entry + 1)).Ref());
        if (format != nullptr && code == *format)
            formats->setCurrentIndex(formats->count() - 1);
    }

    sCurrent = sheet.get();
    if (sheet->DoModalDialog(cmdOK) != cmdOK)
        return false;
    // The name is cleaned only here, so the user can type any form of it and the caller still gets
    // the cleaned one.
    name = CleanVolName(TCFString(As<QLineEdit>(nameField)->text()));
    if (sizeMB != nullptr)
        *sizeMB = int32_t(As<QLineEdit>(sizeField)->text().toLong(nullptr, 10));
    // An empty menu answers -1, and the caller's value then stays as it was. The same holds for
    // the format below.
    const int volume = volumes->currentIndex();
    if (vRefNum != nullptr && volume >= 0 && size_t(volume) < sheet->fVolumes.size())
        *vRefNum = sheet->fVolumes[size_t(volume)].vRefNum;
    const int chosen = formats->currentIndex();
    if (format != nullptr && chosen >= 0 && size_t(chosen) < sheet->fFormats.size())
        *format = sheet->fFormats[size_t(chosen)];
    return true;
}
