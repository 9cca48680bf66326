// The copy page's disc-name field: what can be typed or pasted into it, how long the name may be, and
// the name the disc takes when the field is left.
#include "CopyDocument.h"

#include "dvdcopy/ui/CVUIControllerQuilvarFolder.h"
#include "framework/views/CWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Typed key by key as a keyboard sends it, letters beyond ASCII too.
void Type(QWidget* field, const QString& text)
{
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

}  // namespace

TEST(DiscNameField, TakesOnlyWhatAVolumeNameCanHoldAndTheDiscTakesTheNameAsShown)
{
    AlertsSeen alerts;
    CopyDocument copy;
    copy.fDocument->OpenFile(TFSSpec::FromPOSIXPath(GeneratedDisc(2, 6).string()));
    ASSERT_TRUE(alerts.fTexts.empty()) << alerts.fTexts.front().toStdString();
    auto* mode = dynamic_cast<CVUIControllerQuilvarFolder*>(copy.fDocument->GetCurrentUIController());
    ASSERT_NE(mode, nullptr);
    QWidget* const window = copy.fDocument->GetWindow()->GetMacWindow();
    window->show();
    QLineEdit* field = nullptr;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>(QStringLiteral("Name")))
        if (edit->isVisible())
            field = edit;
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();

    // Punctuation and letters beyond ASCII have no place in a volume name: they are refused as typed.
    Type(field, QStringLiteral("Summer, 2024: Café"));
    EXPECT_EQ(field->text(), QStringLiteral("Summer 2024 Caf"));
    // A paste that holds such a character is refused whole.
    QApplication::clipboard()->setText(QStringLiteral("/x"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Summer 2024 Caf"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(mode->GetDiscName().Ref(), QStringLiteral("SUMMER_2024_CAF"));
    EXPECT_EQ(field->text(), QStringLiteral("SUMMER_2024_CAF")) << "the field shows the name the disc took";

    // No more than a volume name holds fits in the field.
    field->selectAll();
    Type(field, QString(40, u'A'));
    EXPECT_EQ(field->text().size(), CQuilvarBaseDisc::kMaxDiscNameLength);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(mode->GetDiscName().Ref(), QString(CQuilvarBaseDisc::kMaxDiscNameLength, u'A'));
}
