/*
 * Edits the text fields of an ISO 9660 primary volume descriptor in a modal dialog. The table
 * kFields ties each edit field to its bytes and its character rules, and filling, checking and
 * storing all loop over it. DoPVDDLOG runs the sequence: IPVDDialog loads the texts, Validate
 * checks them, and the descriptor is written only after OK, so cancelling leaves it unchanged.
 */
#include "mainwindow/CPVDDialog.h"

#include "builders/CISOBuilder.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include <QLineEdit>

#include <array>

namespace {

using EKind = CISOText::EKind;

// The descriptor's texts and how each is typed; the length limit is the field's size.
struct tPVDField {
    THIViewID id;
    // Returns the field's bytes within the given descriptor, so the constant table needs no
    // descriptor of its own.
    std::span<char> (*field)(PrimaryVolumeDescriptorBE&);
    EKind kind;
};

// Instantiated once for each member; the span takes its length from the member's type, which is
// where the input limit comes from.
template <auto Member>
std::span<char> FieldOf(PrimaryVolumeDescriptorBE& pvd)
{
    return pvd.*Member;
}

// The order matters for checking: Validate stops at the first refused entry in this order.
const std::array<tPVDField, 8> kFields{{
    {CPVDDialog::kVolumeID, &FieldOf<&PrimaryVolumeDescriptorBE::volumeIdentifier>, EKind::kDChars},
    {CPVDDialog::kVolumeSetID, &FieldOf<&PrimaryVolumeDescriptorBE::volumeSetIdentifier>, EKind::kAChars},
    {CPVDDialog::kPublisherID, &FieldOf<&PrimaryVolumeDescriptorBE::publisherIdentifier>, EKind::kAChars},
    {CPVDDialog::kPreparerID, &FieldOf<&PrimaryVolumeDescriptorBE::dataPreparerIdentifier>, EKind::kAChars},
    {CPVDDialog::kApplicationID, &FieldOf<&PrimaryVolumeDescriptorBE::applicationIdentifier>, EKind::kAChars},
    {CPVDDialog::kCopyrightID, &FieldOf<&PrimaryVolumeDescriptorBE::copyrightFileIdentifier>,
     EKind::kFileName},
    {CPVDDialog::kAbstractID, &FieldOf<&PrimaryVolumeDescriptorBE::abstractFileIdentifier>, EKind::kFileName},
    {CPVDDialog::kBibliographicID, &FieldOf<&PrimaryVolumeDescriptorBE::bibliographicFileIdentifier>,
     EKind::kFileName},
}};

// Callers use the result without a test, so each id in the table must belong to a line edit in the
// window.
QLineEdit* Edit(CNibDialog& window, const THIViewID& id)
{
    return qobject_cast<QLineEdit*>(window.FindHIView(id, true).Get());
}

}  // namespace

QString CPVDDialog::FieldText(std::span<const char> field)
{
    QString text = QString::fromLatin1(field.data(), qsizetype(field.size()));
    // The field ends at its first NUL, and its padding is blanks.
    if (const qsizetype end = text.indexOf(QChar(0)); end >= 0)
        text.truncate(end);
    // Done after the cut at the NUL, so blanks in front of it go as well: "DISC", two blanks and a
    // NUL give "DISC".
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

void CPVDDialog::SetFieldText(std::span<char> field, const QString& text)
{
    // Fills the whole field without a terminator: "ABC" in a field of 5 becomes "ABC" and two
    // blanks, and longer text is cut at the field's end.
    const QByteArray bytes = text.toLatin1();
    for (size_t i = 0; i < field.size(); ++i)
        field[i] = i < size_t(bytes.size()) ? bytes[qsizetype(i)] : ' ';
}

// Keeps the caller's pointer, which IPVDDialog dereferences; DoPVDDLOG rejects null beforehand.
CPVDDialog::CPVDDialog(PrimaryVolumeDescriptorBE* pvd) : CNibDialogDirector(gApplication), fPVD(pvd) {}

CPVDDialog::~CPVDDialog()
{
    if (sCurrent == this)
        sCurrent = nullptr;
}

void CPVDDialog::IPVDDialog()
{
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    for (const tPVDField& each : kFields) {
        QLineEdit* edit = Edit(*window, each.id);
        const std::span<char> field = each.field(*fPVD);
        // The text as it stands first: a descriptor read from elsewhere may hold what the filter refuses.
        edit->setText(FieldText(field));
        fText.AttachTo(edit, each.kind, int32_t(field.size()));
    }
}

bool CPVDDialog::Validate()
{
    CNibDialog* window = GetNibDialog();
    for (const tPVDField& each : kFields) {
        QLineEdit* edit = Edit(*window, each.id);
        TCFString text(edit->text());
        // Every field may stay empty, so blank ones skip the filter.
        if (text.IsEmpty())
            continue;
        // Any result but 0 is a refusal. The field gets the focus with its text selected, and
        // later fields are not looked at.
        if (fText.FilterOf(each.kind).Validate(text, nullptr, true) != 0) {
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        // The user may have taken the corrected name.
        edit->setText(text.Ref());
    }
    // The base class is asked last, once all the texts have passed.
    return CNibDialogDirector::Validate();
}

bool CPVDDialog::DoPVDDLOG(PrimaryVolumeDescriptorBE* pvd, CWindow* parent)
{
    if (pvd == nullptr)
        return false;
    auto dialog = std::make_unique<CPVDDialog>(pvd);
    dialog->IPVDDialog();
    CNibDialog* window = dialog->GetNibDialog();
    if (parent != nullptr)
        window->SetSheetWindowParent(parent);
    // Set only while the dialog runs; if the modal loop throws, the destructor clears it instead.
    sCurrent = dialog.get();
    const bool ok = dialog->DoModalDialog(cmdOK) == cmdOK;
    sCurrent = nullptr;
    if (!ok)
        return false;
    // The edit fields can still be read here because the dialog object lives until the function
    // returns.
    for (const tPVDField& each : kFields)
        SetFieldText(each.field(*pvd), Edit(*window, each.id)->text());
    return true;
}
