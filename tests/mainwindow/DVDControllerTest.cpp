// The DVD kind of the data-disc controller: what its new-disc button says while it is in the window and
// after, and its pane of the data kind.
#include "DataDiscFixture.h"
#include "framework/app/CApplication.h"
#include "mainwindow/CV5UIControllerDVD.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using datadiscfixture::Code;
using datadiscfixture::Document;

TEST(DVDController, ItsNewDiscButtonSpeaksOfADVDFolderWhileItIsIn)
{
    CApplication app;
    app.InitializeApp();
    Document document;
    // The document's controller and pane become the DVD kinds.
    document.controller->SwapOut(false);
    document.pane.reset();
    document.controller = std::make_unique<CV5UIControllerDVD>(document, document);
    auto pane = std::make_unique<CV5DVDPane>();
    pane->IV5DVDPane(&document, &document, document.window.get(), document.controller.get(),
                     Document::kWidth - 180, Document::kHeight - 46, 0, 0, kSizingStretch, kSizingStretch);
    document.pane = std::move(pane);
    auto* newDisc = qobject_cast<QPushButton*>(document.GetHIView(THIViewID{Code("6NuD"), 0}, true).Get());
    ASSERT_NE(newDisc, nullptr);

    document.controller->SwapIn();
    EXPECT_EQ(newDisc->text().toStdString(), "New DVD Folder");
    document.builder->AddDirectory(nullptr, TCFString("HOLIDAY"));
    document.controller->UpdateMenus();
    document.controller->SwapOut(false);
    EXPECT_EQ(newDisc->text().toStdString(), "New Disc Folder") << "the other kinds' text comes back";
    document.controller->SwapIn();
}

}  // namespace
