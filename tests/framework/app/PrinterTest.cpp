/*
 * Prints small documents to PDF files and reads them back with command-line tools, and checks how
 * page numbers map to rows and columns of strips. PrintingDocument paginates into two pages, draws
 * a numbered line on each and counts the calls that end a job. It can also fail on a chosen page,
 * to show what a broken job leaves behind. The last test installs a messenger that refuses
 * interaction, so that DoPrint has only the print settings to go by.
 */
#include "framework/app/CApplication.h"
#include "framework/app/CDocument.h"
#include "framework/app/CPrinter.h"
#include "framework/app/Globals.h"

#include "core/LException.h"
#include "core/ui/UMessenger.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// Two pages of text; a page number to fail on stands for a drawing error half way.
class PrintingDocument : public CDocument {
public:
    // Uses gApplication, so a document can be made only after the fixture has set up the
    // application.
    PrintingDocument() : CDocument(true) { IDocument(gApplication, true); }
    void SetupPrinter() override { MakePrinter(); }
    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
    void Paginate() override { GetPrinter()->SetStrips(2, 1); }
    void PrintPageOfDoc(int16_t page) override
    {
        // Pages count from 1, so the default of 0 never fails. Failure throws, and the drawing
        // below is skipped.
        if (page == fFailOn)
            Failure(-36, 0);
        QPainter* painter = GetPrinter()->GetPagePainter();
        // A fatal assertion returns from this method only; the print job itself goes on.
        ASSERT_NE(painter, nullptr);
        painter->drawText(QPointF(20, 40), QStringLiteral("Page number %1").arg(page));
    }
    void DonePrinting() override { ++fDone; }
    int16_t fFailOn = 0;
    int fDone = 0;
};

class Printing : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = new CApplication;
        fApp->InitializeApp();
    }
    void TearDown() override { delete fApp; }
    CApplication* fApp = nullptr;
};

}  // namespace

TEST_F(Printing, PagesPrintToAPdf)
{
    TempFolder folder;
    auto* document = new PrintingDocument;
    CPrinter* printer = document->GetPrinter();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(document->PageCount(), 2);
    printer->GetPrintSettings().destination = TFSSpec::FromPOSIXPath((folder / "out.pdf").string());
    // The end of the range lies far past the last page and is cut back to it: the file has two
    // pages.
    printer->PrintPageRange(1, 9999);
    EXPECT_EQ(document->fDone, 1);
    const std::string pdf = (folder / "out.pdf").string();
    EXPECT_EQ(ShellOutput("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"), "2\n");
    const std::string text = ShellOutput("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("Page number 1"), std::string::npos);
    EXPECT_NE(text.find("Page number 2"), std::string::npos);
}

TEST_F(Printing, FailedJobLeavesTheOldFileAlone)
{
    TempFolder folder;
    const auto target = folder / "out.pdf";
    std::ofstream(target) << "earlier";
    auto* document = new PrintingDocument;
    // Page 1 is already drawn when page 2 throws, so the job breaks off with output under way.
    document->fFailOn = 2;
    document->GetPrinter()->GetPrintSettings().destination = TFSSpec::FromPOSIXPath(target.string());
    EXPECT_THROW(document->GetPrinter()->PrintPageRange(1, 2), LException);
    // DonePrinting is called even though the job threw.
    EXPECT_EQ(document->fDone, 1);
    EXPECT_EQ(ShellOutput("cat '" + target.string() + "'"), "earlier");
    // The listing shows that no partly written file stays beside the old one.
    EXPECT_EQ(ShellOutput("ls '" + folder.Path().string() + "'"), "out.pdf\n");
}

TEST_F(Printing, StripsAndPageOrder)
{
    auto* document = new PrintingDocument;
    CPrinter* printer = document->GetPrinter();
    printer->SetStrips(2, 3);
    int16_t row = 0;
    int16_t column = 0;
    printer->SetPrintDir(0);
    // Two rows of three columns make six pages. Direction 0 goes along the rows: pages 1 to 3 fill
    // row 1, so page 4 is row 2, column 1.
    printer->PageNumToStrips(4, &row, &column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 1);
    printer->SetPrintDir(1);
    // Direction 1 goes down the columns: pages 1 and 2 fill column 1, so page 4 is row 2, column
    // 2.
    printer->PageNumToStrips(4, &row, &column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 2);
    // Column 1 is 540 wide, so column 2 starts at 540; the break set for column 2 ends it at 700.
    printer->SetStripWidth(1, 540);
    printer->SetHorizPageBreak(2, 700);
    LongRect area;
    printer->SetPrintDir(1);
    printer->GetPageArea(3, &area);  // row 1, column 2
    EXPECT_EQ(area.left, 540);
    EXPECT_EQ(area.right, 700);
}

namespace {

// A messenger that may not ask the user anything, as for a script's print.
class NoInteraction : public CMessenger {
public:
    // Swaps itself in as the current messenger and keeps the one before, which the destructor
    // restores.
    NoInteraction() : CMessenger(0, 0), fPrevious(std::exchange(UMessenger::cMessenger, this)) {}
    ~NoInteraction() override { UMessenger::cMessenger = fPrevious; }
    bool RequestInteraction(bool, int32_t) override { return false; }

private:
    CMessenger* fPrevious = nullptr;
};

}  // namespace

TEST_F(Printing, WithoutInteractionEveryPagePrintsToTheSettingsPlaceOrNothingDoes)
{
    TempFolder folder;
    auto* document = new PrintingDocument;
    CPrinter* printer = document->GetPrinter();
    // Has to be a named object: a temporary would restore the old messenger at the end of this
    // statement.
    const NoInteraction noOne;
    // Nowhere to print to, and nobody to ask: the print fails and makes nothing.
    try {
        printer->DoPrint();
        ADD_FAILURE() << "printed without a destination";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), -1713);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    const std::string pdf = (folder / "script.pdf").string();
    printer->GetPrintSettings().destination = TFSSpec::FromPOSIXPath(pdf);
    printer->GetPrintSettings().firstPage = 2;  // what a dialog left: not used without one
    EXPECT_TRUE(printer->DoPrint());
    EXPECT_EQ(ShellOutput("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"), "2\n");
    // Page 1 would be missing if the first page left in the settings had been used.
    EXPECT_NE(ShellOutput("pdftotext '" + pdf + "' -").find("Page number 1"), std::string::npos);
}
