// The image and icon wells offscreen: their content, focus, keys, the clipboard's refusals, and drops of
// files and of media-browser items, which travel as a token only this process can read.
#include "platform/windowing/Answering.h"
#include "platform/windowing/DragDrop.h"
#include "support/TestFiles.h"
#include "views/images/UMediaBrowserItems.h"
#include "views/skins/UAlertSound.h"
#include "views/wells/TCustomIconView.h"
#include "views/wells/TCustomImageView.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <gmock/gmock.h>

#include <map>

namespace {

// The default 40 by 30 has the 4:3 shape of the fixture's image well, so such a picture scales by
// 3 to 120 by 90 without borders.
TCGImage Filled(QColor colour, int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return TCGImage(std::move(image));
}

// Counts notifications and ignores which well sent them, so a test that needs exact numbers
// attaches it to a single well.
class Hearer : public TCustomImageViewClient {
public:
    void CustomImageChanged(TCustomImageView*) override { ++changes; }
    int changes = 0;
};

// A window that counts the keys that reach it.
class KeyWindow : public QWidget {
public:
    // Qt hands a key press to the parent widget when the focused child leaves it unaccepted. The
    // keys collected here are therefore those the wells let through, and accepting them ends their
    // journey.
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.push_back(event->key());
        event->accept();
    }
    std::vector<int> keys;
};

// A media browser with a photo library, a DVD and a music library, one item each, each a file.
class FakeBrowser : public IMediaBrowserItems {
public:
    // Installs itself as the browser UMediaBrowserItems asks and keeps the former one, which the
    // destructor puts back. Copying is deleted because a second destructor would restore it again.
    explicit FakeBrowser(std::string picture) : fPicture(std::move(picture))
    {
        fPrevious = UMediaBrowserItems::SetBrowser(this);
    }
    ~FakeBrowser() { UMediaBrowserItems::SetBrowser(fPrevious); }
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // Files the items under a newly issued token. The drag data carries the token alone, and
    // ItemsOfDrag turns it back into items.
    platform::DragToken Drag(std::vector<MediaBrowserItem> items)
    {
        const platform::DragToken token = platform::IssueDragToken();
        fDrags[token] = std::move(items);
        return token;
    }
    // An unknown token gives an empty list, not an error.
    std::vector<MediaBrowserItem> ItemsOfDrag(platform::DragToken token) override
    {
        const auto found = fDrags.find(token);
        return found == fDrags.end() ? std::vector<MediaBrowserItem>{} : found->second;
    }
    // Appends the same picture whatever the item is and notes the item's ID, so the order and
    // choice of the requests can be checked afterwards in asked.
    int32_t GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& files) override
    {
        asked.push_back(item.itemID);
        files.push_back(TFSSpec::FromPOSIXPath(fPicture));
        return noErr;
    }
    std::vector<uint64_t> asked;

private:
    std::string fPicture;
    std::map<platform::DragToken, std::vector<MediaBrowserItem>> fDrags;
    IMediaBrowserItems* fPrevious = nullptr;
};

// The context points at the caller's data, which has to outlive the use of the returned drag.
DragRef DragOf(const QMimeData& data)
{
    auto drag = std::make_shared<DragContext>();
    drag->data = &data;
    return drag;
}

// The caller owns the result. Repeated paths are kept, so the same file given twice counts as two.
QMimeData* FilesData(const std::vector<std::string>& files)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& file : files)
        urls << QUrl::fromLocalFile(QString::fromStdString(file));
    data->setUrls(urls);
    return data;
}

// Members are destroyed in reverse order, so the window goes before the folder its wells may have
// read from. The two wells are plain pointers that the fixture does not delete.
class Wells : public testing::Test {
protected:
    void SetUp() override
    {
        // At 32 by 24 the picture is 4:3 like the 120 by 90 well, so scaling by 3.75 fills it
        // exactly. PNG is lossless, which lets the tests compare its colour without a tolerance.
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(QColor(20, 160, 90));
        ASSERT_TRUE(picture.save(QString::fromStdString(Picture()), "PNG"));
        const TRect frame(10, 10, 120, 90);
        image = CreateTViewPlus<TCustomImageView>(&frame, &window);
        const TRect iconFrame(150, 10, 64, 64);
        icon = CreateTViewPlus<TCustomIconView>(&iconFrame, &window);
    }
    std::string Picture() const { return (folder / "picture.png").string(); }

    TempFolder folder;
    KeyWindow window;
    TCustomImageView* image = nullptr;
    TCustomIconView* icon = nullptr;
};

TEST_F(Wells, TheCustomImageShowsOverTheDefaultAndClearingKeepsItsFile)
{
    Hearer hearer;
    image->SetCustomImageClient(&hearer);
    image->SetDefaultImage(Filled(Qt::gray));
    EXPECT_TRUE(image->GetImage().SameAs(image->GetDefaultImage()));
    image->SetCustomImageSpec(TFSSpec::FromPOSIXPath(Picture()));
    ASSERT_TRUE(image->HasCustomImage());
    EXPECT_EQ(image->GetCustomImage().Get()->pixelColor(3, 3), QColor(20, 160, 90));
    EXPECT_TRUE(image->GetImage().SameAs(image->GetCustomImage()));
    // Scaled into the well with its proportions kept.
    EXPECT_EQ(image->GetImageRect(), TRect(0, 0, 120, 90));

    // The well has no focus here and DoClear still works, unlike DoCopy and DoCut, which are
    // refused without it.
    image->DoClear();
    EXPECT_FALSE(image->HasCustomImage());
    EXPECT_EQ(image->GetCustomImageSpec().GetPOSIXPath(), Picture());
    EXPECT_TRUE(image->GetImage().SameAs(image->GetDefaultImage()));

    // A file that is gone, or holds no picture, is kept as the file with no image.
    const std::string gone = (folder / "gone.png").string();
    image->SetCustomImageSpec(TFSSpec::FromPOSIXPath(gone));
    EXPECT_FALSE(image->HasCustomImage());
    EXPECT_EQ(image->GetCustomImageSpec().GetPOSIXPath(), gone);
    // The client was attached first, so the total covers SetDefaultImage, both SetCustomImageSpec
    // calls and DoClear. A notification gained or lost in any of them changes it.
    EXPECT_EQ(hearer.changes, 4);
}

TEST_F(Wells, FocusMovesByPartsAndBackspaceClearsWithoutEatingTheKey)
{
    int16_t part = 0;
    struct Step {
        int16_t requested;
        int16_t actual;
    };
    // Tabbing in takes the well's own part, tabbing on gives the focus away, a click's part is taken.
    for (const Step step :
         {Step{-1, 10}, Step{-1, 0}, Step{-2, 10}, Step{-2, 0}, Step{129, 129}, Step{0, 0}}) {
        // Focus carries over from one step to the next, so the order of the table matters: the
        // first -1 finds no focus and yields 10, the second finds 10 held and yields 0. The -2
        // pair repeats this.
        ASSERT_EQ(image->SetFocusPart(step.requested, false, &part), noErr);
        EXPECT_EQ(part, step.actual);
    }
    // The icon well answers the same request with 129, the part its HitTest also reports.
    ASSERT_EQ(icon->SetFocusPart(-1, false, &part), noErr);
    EXPECT_EQ(part, 129);

    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    image->SetCustomImage(Filled(Qt::red), TFSSpec());
    icon->SetCustomIcon(TIconRef(TCFString("128.svg"), TCFString("icons")));
    // The list type is spelled out because the two pointers have different classes and no common
    // type could be deduced.
    for (TViewPlus* well : std::initializer_list<TViewPlus*>{image, icon}) {
        well->GetView()->setFocus();
        QTest::keyClick(well->GetView(), Qt::Key_A);
        QTest::keyClick(well->GetView(), Qt::Key_Backspace);
    }
    EXPECT_FALSE(image->HasCustomImage());
    EXPECT_FALSE(icon->HasCustomIcon());
    // Each Backspace both cleared its well and went on to the window, so it appears here beside
    // the plain A.
    EXPECT_THAT(window.keys,
                testing::ElementsAre(Qt::Key_A, Qt::Key_Backspace, Qt::Key_A, Qt::Key_Backspace));

    // Going inactive with the keyboard gives it up.
    image->GetView()->setFocus();
    // Without this check the last expectation would also pass if the well had never had the focus.
    ASSERT_TRUE(image->GetView()->hasFocus());
    // The view is made inactive first, so that state is already in place when ActiveStateChanged
    // runs.
    image->GetCHIView().Deactivate();
    image->ActiveStateChanged();
    EXPECT_FALSE(image->GetView()->hasFocus());
}

TEST_F(Wells, ClipboardCommandsNeedTheFocusAndACustomImage)
{
    // The counter runs on across tests, so only the difference is meaningful: 2 for the refused
    // DoCopy and DoCut.
    const int before = AlertSoundCount();
    image->SetCustomImage(Filled(Qt::red), TFSSpec());
    EXPECT_FALSE(image->CanCutCopyOrClear());
    EXPECT_FALSE(image->DoCopy());
    EXPECT_FALSE(image->DoCut());
    EXPECT_TRUE(image->HasCustomImage());
    EXPECT_EQ(AlertSoundCount() - before, 2);

    int16_t part = 0;
    // Taking part 10 is enough for the commands to work; the window is not even shown.
    image->SetFocusPart(10, false, &part);
    ASSERT_TRUE(image->DoCut());
    EXPECT_FALSE(image->HasCustomImage());
    EXPECT_TRUE(image->CanPaste());
    // Gives the well a green picture and a file between cut and paste, so the paste has to replace
    // both to pass.
    image->SetCustomImageSpec(TFSSpec::FromPOSIXPath(Picture()));
    image->DoPaste();
    ASSERT_TRUE(image->HasCustomImage());
    EXPECT_EQ(image->GetCustomImage().Get()->pixelColor(5, 5), QColor(Qt::red));
    // A pasted image has no file.
    EXPECT_FALSE(image->GetCustomImageSpec().IsValid());
}

TEST_F(Wells, OnlyOneFileOrOneMediaItemOfFilesIsAcceptedAndTheDropIsRead)
{
    const std::unique_ptr<QMimeData> one(FilesData({Picture()}));
    const std::unique_ptr<QMimeData> two(FilesData({Picture(), Picture()}));
    EXPECT_TRUE(image->DragIsAcceptable(DragOf(*one)));
    EXPECT_FALSE(image->DragIsAcceptable(DragOf(*two)));
    EXPECT_TRUE(icon->DragIsAcceptable(DragOf(*one)));
    EXPECT_FALSE(icon->DragIsAcceptable(DragOf(*two)));
    // The same drag was accepted just above, so the refusal comes from the interface being
    // switched off.
    icon->DeactivateInterface(TView::kDragAndDrop);
    EXPECT_FALSE(icon->DragIsAcceptable(DragOf(*one)));
    icon->ActivateInterface(TView::kDragAndDrop);
    EXPECT_TRUE(icon->DragIsAcceptable(DragOf(*one)));

    FakeBrowser browser(Picture());
    const platform::DragToken photo = browser.Drag({{mediasource::kPhotoLibrary, 7, false, 1000}});
    const platform::DragToken dvd = browser.Drag({{mediasource::kDVDVideo, 8, false, 1000}});
    // The second value is the item's ID. Item 9 is a DVD and has no file to give, while 10 and 11
    // do, so this drag holds two usable items.
    const platform::DragToken several = browser.Drag({{mediasource::kDVDVideo, 9, false, 1},
                                                      {mediasource::kMusicLibrary, 10, false, 1},
                                                      {mediasource::kSearch, 11}});
    const auto tokenData = [](platform::DragToken token) { return platform::MakeDragData(token, {}); };
    // The temporary drag data lives until the end of the full expression, long enough for the call
    // that reads it.
    EXPECT_TRUE(icon->DragIsAcceptable(DragOf(*tokenData(photo))));
    EXPECT_FALSE(icon->DragIsAcceptable(DragOf(*tokenData(dvd))));
    EXPECT_TRUE(image->DragIsAcceptable(DragOf(*tokenData(photo))));
    EXPECT_FALSE(image->DragIsAcceptable(DragOf(*tokenData(several))));

    // Dropped: the items that hold files are fetched in order, and the first file is read.
    const std::unique_ptr<QMimeData> data = tokenData(several);
    // Drop data is made even for this drag, which DragIsAcceptable refused a moment ago. The limit
    // of one item is applied there and not here.
    const std::shared_ptr<CDropData> drop = image->CreateDropData(DragOf(*data));
    ASSERT_TRUE(drop);
    // Drops any earlier requests, so that the list shows just what DropData fetches: 10, then 11,
    // with 9 passed over.
    browser.asked.clear();
    image->DropData(drop);
    EXPECT_THAT(browser.asked, testing::ElementsAre(10, 11));
    EXPECT_TRUE(image->HasCustomImage());

    // Data that did not come from this run of the program carries nothing.
    QMimeData forged;
    // The text ends in the photo drag's token, which is still live, so the refusal does not rest
    // on an unknown number.
    forged.setData(platform::kDragTokenType, QByteArray("1 2 ") + QByteArray::number(photo));
    EXPECT_FALSE(image->CreateDropData(DragOf(forged)));
    EXPECT_FALSE(icon->DragIsAcceptable(DragOf(forged)));
    // Nor does a token once its drag has ended.
    platform::RevokeDragToken(photo);
    // The browser still has the photo filed under this token, so it is the revocation that makes
    // the drag unacceptable.
    EXPECT_FALSE(icon->DragIsAcceptable(DragOf(*tokenData(photo))));
}

// Answers the file chooser: what it showed, then a choice or a cancel.
class Chooser : public IModalAnswerer {
public:
    // Takes over the answering of modal windows until destroyed, then hands it back. The tests
    // keep each one in its own block so that it covers a single PickImage call.
    explicit Chooser(QString choice) : fChoice(std::move(choice)) { fPrevious = SetModalAnswerer(this); }
    ~Chooser() override { SetModalAnswerer(fPrevious); }
    Chooser(const Chooser&) = delete;
    Chooser& operator=(const Chooser&) = delete;
    void Answer(QWidget& window, const ModalRequest& request) override
    {
        // Any other kind of window fails the assertion, which returns at once and leaves that
        // window unanswered.
        auto* dialog = dynamic_cast<QFileDialog*>(&window);
        ASSERT_NE(dialog, nullptr);
        kind = request.kind;
        title = window.windowTitle();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters().join(' ');
        // An empty choice stands for Cancel. What the dialog showed has been recorded by then in
        // either case.
        if (fChoice.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(fChoice);
        // QFileDialog::accept is protected, but it is public in QDialog. The call is virtual, so
        // the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    }
    // Starts as a value other than kOpenChooser, so a chooser that was never asked fails the
    // test's check.
    ModalKind kind = ModalKind::kDialog;
    QString title;
    QString folder;
    QString filters;

private:
    QString fChoice;
    IModalAnswerer* fPrevious = nullptr;
};

TEST_F(Wells, APickedImageComesFromAChooserInThePicturesFolder)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString chosen = QDir(pictures).filePath(QStringLiteral("holiday.png"));
    // QFile::copy does not overwrite, so the folder must not already hold a holiday.png.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Picture()), chosen));
    {
        Chooser answer(chosen);
        image->PickImage(TCFString("Choose a picture for the disc"));
        EXPECT_EQ(answer.kind, ModalKind::kOpenChooser);
        EXPECT_EQ(answer.folder, QDir(pictures).absolutePath());
        EXPECT_TRUE(answer.filters.contains(QLatin1String("*.png")));
        EXPECT_TRUE(answer.title.contains(QLatin1String("Choose a picture")));
    }
    ASSERT_TRUE(image->HasCustomImage());
    EXPECT_EQ(image->GetCustomImageSpec().GetPOSIXPath(), chosen.toStdString());
    // Cancelled, nothing changes.
    image->DoClear();
    {
        // Braces are needed: with parentheses around QString() this line would declare a function.
        Chooser answer{QString()};
        image->PickImage(TCFString("Choose a picture for the disc"));
    }
    // The earlier DoClear left the file but no image, so a cancel that read the file again would
    // show up here.
    EXPECT_FALSE(image->HasCustomImage());
    EXPECT_EQ(image->GetCustomImageSpec().GetPOSIXPath(), chosen.toStdString());
}

TEST_F(Wells, TheIconWellsRingFollowsTheIcon)
{
    icon->SetDefaultIcon(TIconRef(TCFString("128.svg"), TCFString("icons")));
    const QRegion ring = icon->FocusRegion();
    EXPECT_FALSE(ring.isEmpty());
    EXPECT_NE(ring, QRegion(0, 0, 64, 64));
    // Without an icon nothing is taken away from the bounds.
    icon->SetDefaultIcon(TIconRef());
    EXPECT_EQ(icon->FocusRegion(), QRegion(0, 0, 64, 64));
    QRegion structure;
    icon->GetRegion(-1, structure);
    // The structure reaches 4 beyond the 64 by 64 bounds on each side: 64 + 2 * 4 = 72, starting
    // at -4.
    EXPECT_EQ(structure.boundingRect(), QRect(-4, -4, 72, 72));
    EXPECT_EQ(icon->HitTest(CGPoint{30, 30}), 129);
    // At x = 70 the point is past the bounds, which end at 64, and past the structure region,
    // which ends at 68.
    EXPECT_EQ(icon->HitTest(CGPoint{70, 30}), 0);
}

}  // namespace
