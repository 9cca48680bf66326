// The main window's Add and Remove buttons in the copy modes that take several sources: Add opens
// the chooser of sources and what is chosen there becomes a row; Remove takes the selected row away.
#include "CopyDocument.h"

#include "dvdcopy/ui/CQuilvarSourceTable.h"
#include "dvdcopy/ui/CVUIControllerQuilvarBatch.h"
#include "framework/views/CWindow.h"
#include "platform/windowing/Answering.h"

#include <QAbstractButton>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace {

// Answers the chooser with a path, or cancels it when there is none; counts the choosers shown.
class Chooser : public IModalAnswerer {
public:
    explicit Chooser(QString choice) : fChoice(std::move(choice)) { fPrevious = SetModalAnswerer(this); }
    ~Chooser() override { SetModalAnswerer(fPrevious); }
    Chooser(const Chooser&) = delete;
    Chooser& operator=(const Chooser&) = delete;
    void Answer(QWidget& window, const ModalRequest&) override
    {
        ++shown;
        auto* dialog = dynamic_cast<QFileDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        if (fChoice.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(fChoice);
        static_cast<QDialog*>(dialog)->accept();
    }
    int shown = 0;

private:
    QString fChoice;
    IModalAnswerer* fPrevious = nullptr;
};

}  // namespace

TEST(CopyAddButton, InTheBatchModeItOpensTheChooserAndTheChosenSourceBecomesARow)
{
    AlertsSeen alerts;
    CopyDocument copy;
    copy.fDocument->SetDiscType(31);
    auto* batch = copy.Current<CVUIControllerQuilvarBatch>();
    ASSERT_NE(batch, nullptr);
    QWidget* const window = copy.fDocument->GetWindow()->GetMacWindow();
    window->show();
    auto* add = window->findChild<QAbstractButton*>(QStringLiteral("6Add"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible() && add->isEnabled());

    {
        Chooser cancel{QString()};
        add->click();
        EXPECT_EQ(cancel.shown, 1);
        EXPECT_EQ(batch->GetTable()->GetNumItems(), 0);
    }
    const QString disc = QString::fromStdString(GeneratedDisc(2, 6).string());
    Chooser choose(disc);
    add->click();
    EXPECT_EQ(choose.shown, 1);
    EXPECT_EQ(batch->GetTable()->GetNumItems(), 1);
    EXPECT_TRUE(alerts.fTexts.empty());

    // Remove takes the selected row away with its job.
    auto* remove = window->findChild<QAbstractButton*>(QStringLiteral("6Rmv"));
    ASSERT_NE(remove, nullptr);
    batch->GetTable()->SelectCell(1, false, true);
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(batch->GetTable()->GetNumItems(), 0);
    EXPECT_TRUE(batch->GetQuilvarItemList().empty());
}
