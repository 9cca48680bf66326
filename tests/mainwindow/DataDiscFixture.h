// A document window with a data disc for the data-pane tests: the bottom buttons and views the data-disc
// controller looks for, the controller and its content pane on one volume builder.
#pragma once

#include "ControllerWindow.h"
#include "builders/CISOBuilder.h"
#include "builders/ISONames.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CISOBuilderPane.h"
#include "mainwindow/CV5DataPane.h"
#include "mainwindow/CV5UIControllerData.h"
#include "mainwindow/IDataDiscDocument.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace datadiscfixture {

using controllerwindow::Code;

// The main window's document as far as the data panes need one: a window with the bottom buttons and
// the views the controller looks for, and one data disc.
class Document : public controllerwindow::Views, public IDataDiscDocument {
public:
    explicit Document(std::unique_ptr<CISOBuilder> made = std::make_unique<CISOBuilder>())
        : builder(std::move(made))
    {
        const Rect bounds{60, 60, 60 + kHeight, 60 + kWidth};
        window = std::make_unique<CWindow>(&bounds, false, CWindow::kDocumentProc, false, false, nullptr);
        QWidget* root = window->GetWidget();
        window->GetMacWindow()->setWindowTitle(QStringLiteral("Data disc"));
        Add(root, "66PH", 12, kHeight - 38, 1, 28);
        Add(root, "Cent", 0, 0, kWidth, kHeight - 46);
        for (const uint32_t button : mainviews::kAllBottomButtons) {
            auto* view = new QPushButton(Label(button), root);
            CHIView(view).SetHIViewID(THIViewID{button, 0});
            view->setGeometry(0, kHeight - 38, 56, 28);
        }
        builder->SetNaming(kISONamingJoliet);
        controller = std::make_unique<CV5UIControllerData>(*this, *this);
        pane = std::make_unique<CV5DataPane>();
        pane->IV5DataPane(this, this, window.get(), controller.get(), kWidth - 180, kHeight - 46, 0, 0,
                          kSizingStretch, kSizingStretch);
    }
    ~Document() override
    {
        controller->SwapOut(false);
        pane.reset();
        controller.reset();
    }

    // CV5Document
    CPane* GetCurrentContentPane() override { return pane.get(); }
    CV5UIController* GetCurrentUIController() override { return controller.get(); }
    CWindow* GetDocumentWindow() override { return window.get(); }

    // IDataDiscDocument
    void DataDiscChanged() override { ++changes; }
    void TakeDrop(const CDropData&) override {}
    CISOBuilder* GetDataBuilder() override { return builder.get(); }
    int32_t GetDataDiscSubtype() override { return subtype; }
    bool IsWriting() override { return false; }
    bool GetCompression() override { return compression; }
    void SetCompression(bool on) override { compression = on; }
    bool GetEncryption() override { return false; }
    void SetEncryption(bool) override {}

    static constexpr int kWidth = 760;
    static constexpr int kHeight = 460;
    std::unique_ptr<CISOBuilder> builder;
    std::unique_ptr<CWindow> window;
    std::unique_ptr<CV5UIControllerData> controller;
    std::unique_ptr<CV5DataPane> pane;
    int changes = 0;
    int32_t subtype = 0;
    bool compression = false;

private:
    static QString Label(uint32_t button)
    {
        const std::map<uint32_t, QString> labels = {{Code("6NuD"), "New"},
                                                    {Code("6NuF"), "New"},
                                                    {Code("6Add"), "Add"},
                                                    {Code("6Rmv"), "Remove"},
                                                    {Code("6Inf"), "Info"}};
        const auto found = labels.find(button);
        return found != labels.end() ? found->second : QString();
    }
};

// Every row of the pane as a path of its own names below the disc's root ("" for the root).
inline std::vector<std::string> Rows(CISOBuilderPane& pane)
{
    std::vector<std::string> rows;
    CISOBuilderManager& model = *pane.GetISOManager();
    for (int32_t row = 0; row < pane.GetNumNodeRows(); ++row) {
        const int32_t node = pane.GetNodeIDAt(row);
        std::vector<int32_t> parents;
        model.FindParentNodes(parents, node);
        std::string path = node == 0 ? std::string() : model.GetNodeMacName(node).UTF8();
        for (int32_t parent : parents)
            if (parent > 0)
                path = model.GetNodeMacName(parent).UTF8() + "/" + path;
        rows.push_back(path);
    }
    return rows;
}

inline  // The middle of the name of the row that shows `path`, in the table's coordinates.
    QPoint
    RowPoint(CISOBuilderPane& pane, const std::string& path)
{
    const std::vector<std::string> rows = Rows(pane);
    const auto found = std::find(rows.begin(), rows.end(), path);
    EXPECT_NE(found, rows.end()) << path;
    const int32_t row = int32_t(found - rows.begin());
    TTableViewCell* cell = pane.GetCell(row + 1);
    if (cell == nullptr)
        return {};
    const TRect frame = cell->Frame();
    return QPoint(int(frame.MinX()) + pane.GetContentIndent(row + 1) + pane.GetDisclosureWidth() + 40,
                  int(frame.MinY() + frame.Height() / 2));
}

}  // namespace datadiscfixture
