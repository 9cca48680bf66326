// How the copy window names what it shows: the window title follows the mode on show, and a source
// taken from a disc image is shown with the image's name and picture in the list modes.
#include "CopyDocument.h"

#include "core/LException.h"
#include "dvdcopy/ui/CVUIControllerQuilvarBatch.h"
#include "dvdcopy/ui/CVUIControllerQuilvarCompilation.h"
#include "dvdcopy/ui/CVUIControllerQuilvarFolder.h"
#include "dvdcopy/ui/QuilvarListImages.h"
#include "framework/views/CWindow.h"
#include "support/Shell.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// Whether the label shows the icon, at the size the label was given it.
bool Shows(const QLabel* label, const QIcon& icon)
{
    if (label == nullptr || label->pixmap().isNull())
        return false;
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    return shown == icon.pixmap(label->pixmap().size()).toImage().convertToFormat(QImage::Format_ARGB32);
}

class CopyWindowNaming : public testing::Test {
protected:
    void Open(const fs::path& source) { fCopy.fDocument->OpenFile(Spec(source)); }
    QString Title() const { return fCopy.fDocument->GetWindow()->GetTitle().Ref(); }
    // An image of a generated disc, laid out as a DVD-Video image by an outside tool.
    fs::path Image(const std::string& name)
    {
        const fs::path image = fCopy.fWork / (name + ".iso");
        ShellOutput("genisoimage -quiet -dvd-video -V " + name + " -o " + Quoted(image.string()) + " " +
                    Quoted(GeneratedDisc(1, 6).string()));
        return image;
    }

    CopyDocument fCopy;
};

}  // namespace

TEST_F(CopyWindowNaming, TheTitleNamesTheSourceOfTheModeOnShowAndNothingOnceItIsGone)
{
    const fs::path film = fCopy.fWork / "Film";
    fs::copy(GeneratedDisc(1, 6), film, fs::copy_options::recursive);
    const QString appTitle = Title();
    Open(film);
    ASSERT_EQ(fCopy.fDocument->GetDiscType(), 24);
    EXPECT_EQ(Title(), QStringLiteral("Film"));

    // A switch of mode, as a script or the formats list makes it: the source goes along to a kind
    // that takes it, the batch and the compilation, and stays with the folder mode too.
    for (const int16_t kind : {kDiscTypeCopyTitles, kDiscTypeCompilation}) {
        SCOPED_TRACE(kind);
        fCopy.fDocument->SetDiscType(24);
        fCopy.fDocument->SetDiscType(kind);
        auto* const list =
            dynamic_cast<CVUIControllerQuilvar*>(fCopy.fDocument->GetCurrentQuilvarController());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetQuilvarItemList().size(), 1u);
        ASSERT_EQ(list->GetFirstItem()->GetSourceCount(), 1);
        EXPECT_EQ(
            CQuilvarCache::HoldingFolder(list->GetFirstItem()->GetCache().GetVideoTSSpec(0)).GetPOSIXPath(),
            film.string());
        EXPECT_EQ(Title(), QStringLiteral("Film"));
    }
    // A kind that cannot take a folder shows empty, and the folder mode keeps its source.
    fCopy.fDocument->SetDiscType(kDiscTypeCopyImage);
    EXPECT_EQ(Title(), appTitle);
    fCopy.fDocument->SetDiscType(24);
    EXPECT_EQ(Title(), QStringLiteral("Film")) << "the folder mode kept its source";
    // Back in the batch the folder is not added twice.
    fCopy.fDocument->SetDiscType(kDiscTypeCopyTitles);
    EXPECT_EQ(fCopy.Current<CVUIControllerQuilvarBatch>()->GetQuilvarItemList().size(), 1u);
    fCopy.fDocument->SetDiscType(24);

    // The mode's own clear takes the source away, and its name with it.
    fCopy.Current<CVUIControllerQuilvarFolder>()->DoClear();
    EXPECT_EQ(Title(), appTitle);
}

TEST_F(CopyWindowNaming, ASourceFromAnImageShowsTheImagesPictureInBatchAndCompilationRows)
{
    const fs::path image = Image("HOLIDAY");
    const QIcon imagePicture = CVUIControllerQuilvar::ImageIcon(Spec(image));
    const QIcon folderPicture = CVUIControllerQuilvar::GenericFolderIcon();
    ASSERT_NE(imagePicture.pixmap(32, 32).toImage(), folderPicture.pixmap(32, 32).toImage())
        << "the desktop gives files and folders the same picture";
    // A disc image looks like a disc, not like a blank document.
    EXPECT_NE(imagePicture.pixmap(32, 32).toImage(),
              QFileIconProvider().icon(QFileIconProvider::File).pixmap(32, 32).toImage());
    EXPECT_NE(
        imagePicture.pixmap(32, 32).toImage(),
        QFileIconProvider().icon(QFileInfo(QString::fromStdString(image.string()))).pixmap(32, 32).toImage());

    fCopy.fDocument->SetDiscType(kDiscTypeCopyTitles);
    auto* batch = fCopy.Current<CVUIControllerQuilvarBatch>();
    ASSERT_NE(batch, nullptr);
    Open(GeneratedDisc(2, 6));
    Open(image);
    ASSERT_EQ(batch->GetQuilvarItemList().size(), 2u);
    const auto batchRow = [&](int32_t row) {
        auto* cell = batch->GetTable()->TGetSourceCell<CQuilvarBatchCell>(row);
        return cell != nullptr ? cell->GetIconAndName().icon : nullptr;
    };
    EXPECT_TRUE(Shows(batchRow(0), folderPicture));
    EXPECT_TRUE(Shows(batchRow(1), imagePicture));
    EXPECT_EQ(batch->GetQuilvarItemList()[1]->GetDisplayName().Ref(), QStringLiteral("HOLIDAY"));
    // Windows that know only the source folder, as the player does, name it the same way.
    EXPECT_EQ(
        QuilvarListImages::SourceNameOf(batch->GetQuilvarItemList()[1]->GetCache().GetVideoTSSpec(0)).Ref(),
        QStringLiteral("HOLIDAY"));
    EXPECT_EQ(
        QuilvarListImages::SourceNameOf(batch->GetQuilvarItemList()[0]->GetCache().GetVideoTSSpec(0)).Ref(),
        batch->GetQuilvarItemList()[0]->GetDisplayName().Ref());

    fCopy.fDocument->SetDiscType(kDiscTypeCompilation);
    auto* compilation = fCopy.Current<CVUIControllerQuilvarCompilation>();
    ASSERT_NE(compilation, nullptr);
    Open(image);
    Open(GeneratedDisc(2, 6));
    const auto compilationRow = [&](int32_t row) {
        return compilation->GetTable()->TGetSourceCell<CQuilvarCompilationCell>(row);
    };
    ASSERT_NE(compilationRow(1), nullptr);
    EXPECT_TRUE(Shows(compilationRow(0)->GetIconView(), imagePicture));
    EXPECT_EQ(compilationRow(0)->GetName().Ref(), QStringLiteral("HOLIDAY")) << "not its mount folder's";
    EXPECT_TRUE(Shows(compilationRow(1)->GetIconView(), folderPicture));

    // A page built again, after a visit to another mode, names and pictures its rows the same way.
    fCopy.fDocument->SetDiscType(24);
    fCopy.fDocument->SetDiscType(kDiscTypeCompilation);
    compilation = fCopy.Current<CVUIControllerQuilvarCompilation>();
    ASSERT_NE(compilationRow(0), nullptr);
    EXPECT_TRUE(Shows(compilationRow(0)->GetIconView(), imagePicture));
    EXPECT_EQ(compilationRow(0)->GetName().Ref(), QStringLiteral("HOLIDAY"));
}
