#pragma once

#include "platform/windowing/Answering.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

// While it lives, answers every file chooser: chooses `path` and accepts, or cancels when `path` is
// empty. It notes each chooser's kind, its title and message, the name it offered and the kinds of file
// it offers.
class ChooserAnswerer : public IModalAnswerer {
public:
    ChooserAnswerer() { fBefore = SetModalAnswerer(this); }
    ~ChooserAnswerer() override { SetModalAnswerer(fBefore); }
    ChooserAnswerer(const ChooserAnswerer&) = delete;
    ChooserAnswerer& operator=(const ChooserAnswerer&) = delete;

    void Answer(QWidget& window, const ModalRequest& request) override
    {
        kinds.push_back(request.kind);
        titles.push_back(request.title + request.message);
        auto* chooser = dynamic_cast<QFileDialog*>(&window);
        ASSERT_NE(chooser, nullptr);
        const QStringList offered = chooser->selectedFiles();
        offeredNames.push_back(offered.isEmpty() ? QString() : QFileInfo(offered.front()).fileName());
        filters.push_back(chooser->nameFilters().join(u'|'));
        EXPECT_EQ(chooser->windowTitle(), request.title) << "the title the window shows";
        if (path.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->selectFile(path);
        static_cast<QDialog*>(chooser)->accept();
    }

    QString path;
    std::vector<ModalKind> kinds;
    QStringList titles;
    QStringList offeredNames;
    QStringList filters;

private:
    IModalAnswerer* fBefore = nullptr;
};
