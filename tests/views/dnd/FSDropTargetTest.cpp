// What the file drop target accepts and keeps, for drags of files and of media-browser items, and the
// change notices it sends.
#include "core/LException.h"
#include "platform/windowing/DragDrop.h"
#include "views/dnd/HIViewFSDropTarget.h"
#include "views/images/UMediaBrowserItems.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gmock/gmock.h>

#include <fstream>
#include <map>

namespace {

// A media browser as drop targets see it: sources by id, each of one kind and giving one file (none
// when empty); a removed source has gone.
class FakeBrowser : public IMediaBrowserItems {
public:
    struct Source {
        int32_t kind = 0;
        std::string file;
    };
    // Puts itself in place as the program-wide browser and remembers the one before, which the
    // destructor restores. Fakes that overlap must therefore end in reverse order.
    FakeBrowser() { fBefore = UMediaBrowserItems::SetBrowser(this); }
    ~FakeBrowser() { UMediaBrowserItems::SetBrowser(fBefore); }

    // Ids count from 1, so 0 is never the id of a source.
    uint64_t AddSource(int32_t kind, std::string file)
    {
        sources[++fLastID] = Source{kind, std::move(file)};
        return fLastID;
    }
    // Items of live sources only, as the browser answers.
    std::vector<MediaBrowserItem> ItemsOfDrag(platform::DragToken token) override
    {
        std::vector<MediaBrowserItem> items;
        const auto found = drags.find(token);
        if (found == drags.end())
            return items;
        // Works on a copy of each item: the source's kind is filled in for the answer, while the
        // recorded drag stays as it was. Items whose source has been erased are left out, and an
        // unknown token gives an empty list.
        for (MediaBrowserItem item : found->second)
            if (const auto source = sources.find(item.sourceID); source != sources.end()) {
                item.sourceType = source->second.kind;
                items.push_back(item);
            }
        return items;
    }
    int32_t GetSingleFileFromItem(const MediaBrowserItem& item, std::vector<TFSSpec>& files) override
    {
        // Noted before any check, so requests that fail are counted as well.
        asked.push_back(int64_t(item.itemID));
        const auto source = sources.find(item.sourceID);
        // An erased source and one without a file give the same error, and the list of files is
        // left untouched.
        if (source == sources.end() || source->second.file.empty())
            return kErrFileNotFound;
        files.push_back(TFSSpec::FromPOSIXPath(source->second.file));
        return noErr;
    }

    std::map<uint64_t, Source> sources;
    std::map<platform::DragToken, std::vector<MediaBrowserItem>> drags;
    // Item ids in the order they were asked for.
    std::vector<int64_t> asked;

private:
    IMediaBrowserItems* fBefore = nullptr;
    uint64_t fLastID = 0;
};

// Counts the change notices that arrive at a window and keeps what the latest one said.
class Listener {
public:
    explicit Listener(QWidget* window)
    {
        // Installed on the window, not on the drop target, so the notices have to travel up from
        // the view to be heard.
        fHandler.Install(window, {{HIViewFSDropTarget::kEventClass, HIViewFSDropTarget::kEventItemChanged}});
    }
    int heard = 0;
    // Empty when the latest notice had no folder parameter; otherwise 1 for a folder and 0 for a
    // file.
    std::optional<uint32_t> folder;
    QWidget* who = nullptr;

private:
    OSStatus Heard(views::HICallRef, TCarbonEvent& event)
    {
        ++heard;
        uint32_t value = 0;
        // Cleared for each notice, so that a missing parameter does not leave the previous answer
        // standing.
        folder.reset();
        if (event.GetParameter(HIViewFSDropTarget::kParamFolder, value) == noErr)
            folder = value;
        EventParamValue control;
        event.GetParameter(HIViewFSDropTarget::kParamWho, ev::kTypeControlRef, control);
        // If the parameter holds no view, the earlier value of who stays.
        if (const auto* view = std::get_if<ViewRef>(&control))
            who = view->data();
        return noErr;
    }
    // Bound to this object's address, so a Listener has to stay where it was made.
    views::TViewEventHandler<Listener> fHandler{this, &Listener::Heard};
};

// Gives each test a drop target in a window, real files in a temporary folder and a fake media
// browser, with helpers that build the drags.
class DropTarget : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        recording = Path("Show/episode.mpg");
        // The subfolder has to exist before the loop, since opening an ofstream creates the file
        // but not its directory.
        QDir(folder.path()).mkpath(QStringLiteral("Show"));
        for (const std::string& file : {first, second, recording})
            std::ofstream(file) << "x";
        target = HIViewFSDropTarget::Create(&window, TRect(0, 0, 400, 60));
    }

    // Only joins the name to the temporary folder; nothing is created.
    std::string Path(const char* name) const
    {
        return QDir(folder.path()).filePath(QString::fromLatin1(name)).toStdString();
    }

    // The drag points at data that the fixture owns, and the next call replaces that data. A drag
    // is therefore good only until another one is built.
    DragRef DragOf(std::unique_ptr<QMimeData> data)
    {
        mime = std::move(data);
        auto drag = std::make_shared<DragContext>();
        drag->data = mime.get();
        return drag;
    }
    DragRef FilesDrag(const std::vector<std::string>& files)
    {
        return DragOf(platform::MakeDragData(0, files));
    }
    // A media-browser item as the browser puts it on a drag: the drag's token, the item under it.
    DragRef ItemDrag(uint64_t source, int64_t id, bool isList)
    {
        // A fresh token for each drag, under which the fake browser records the item. The drag
        // data itself lists no files, so the target can learn of the item only through the
        // browser.
        token = platform::IssueDragToken();
        MediaBrowserItem item;
        item.itemID = uint64_t(id);
        item.container = isList;
        item.sourceID = source;
        browser.drags[token] = {item};
        return DragOf(platform::MakeDragData(token, {}));
    }
    void TearDown() override
    {
        // The token stays 0 in tests that drag no browser item, and then there is nothing to
        // revoke.
        if (token != 0)
            platform::RevokeDragToken(token);
    }

    FakeBrowser browser;
    // Has to be declared before the paths below: their initialisers call Path, which reads this
    // folder.
    QTemporaryDir folder;
    std::string first = Path("first.txt");
    std::string second = Path("second.txt");
    // Filled in by SetUp, together with the subfolder it lies in.
    std::string recording;
    QWidget window;
    HIViewFSDropTarget* target = nullptr;
    std::unique_ptr<QMimeData> mime;
    platform::DragToken token = 0;
};

TEST_F(DropTarget, OneFileIsTakenAndAnnouncedOnce)
{
    Listener listener(&window);
    const DragRef drag = FilesDrag({first});
    EXPECT_TRUE(target->DragEnter(drag));
    EXPECT_TRUE(target->IsDragHighlighted());
    EXPECT_EQ(target->DragReceive(drag), noErr);
    // No leave follows a drop: the highlight is gone all the same.
    EXPECT_FALSE(target->IsDragHighlighted());
    EXPECT_EQ(target->GetFSSpec().GetPOSIXPath(), first);
    EXPECT_EQ(listener.heard, 1);
    // Present and 0, as the item is a plain file; a missing parameter would fail here too.
    EXPECT_EQ(listener.folder, 0u);
    EXPECT_EQ(listener.who, target->GetView());
    // The same item again changes nothing and says nothing.
    target->SetFSSpec(TFSSpec::FromPOSIXPath(first));
    EXPECT_EQ(listener.heard, 1);
    CHIViewFSDropTarget handle(target->GetView());
    // Clearing the item through the handle is a change like any other, so a notice goes out, but
    // without the folder parameter.
    handle.SetFSSpec(TFSSpec());
    EXPECT_EQ(listener.heard, 2);
    EXPECT_FALSE(listener.folder.has_value());
}

TEST_F(DropTarget, DragsItRefusesLeaveTheItemAsItWas)
{
    Listener listener(&window);
    target->SetFSSpec(TFSSpec::FromPOSIXPath(first));
    // Setting the first item has already sent a notice, so the refusals are measured against this
    // count and not against zero.
    const int before = listener.heard;
    struct Case {
        const char* what;
        // A function rather than a finished drag, because the fixture keeps the data of one drag
        // only; each is built just before its use.
        std::function<DragRef()> drag;
    };
    const Case cases[] = {
        {"two files",
         [&] {
             return FilesDrag({first, second});
         }},
        {"a web address",
         [&] {
             auto data = std::make_unique<QMimeData>();
             data->setUrls({QUrl(QStringLiteral("https://example.org/a.mpg"))});
             return DragOf(std::move(data));
         }},
        {"text",
         [&] {
             auto data = std::make_unique<QMimeData>();
             // The text is the path of an existing file, yet as plain text it does not count as a
             // file.
             data->setText(QString::fromStdString(second));
             return DragOf(std::move(data));
         }},
        {"a token the media browser has not recorded",
         [&] { return DragOf(platform::MakeDragData(platform::IssueDragToken(), {})); }},
    };
    for (const Case& test : cases) {
        const DragRef drag = test.drag();
        EXPECT_FALSE(target->DragEnter(drag)) << test.what;
        EXPECT_FALSE(target->IsDragHighlighted()) << test.what;
        // Dropped in spite of the refusal on entering: the drop has to check for itself and not
        // rely on DragEnter.
        EXPECT_EQ(target->DragReceive(drag), HIViewFSDropTarget::kDragNotAccepted) << test.what;
    }
    // A disabled view takes nothing.
    window.setEnabled(false);
    // The same kind of drag that an enabled target takes; Qt passes the window's disabled state on
    // to its children.
    const DragRef drag = FilesDrag({second});
    EXPECT_FALSE(target->DragEnter(drag));
    EXPECT_EQ(target->DragReceive(drag), HIViewFSDropTarget::kDragNotAccepted);
    EXPECT_EQ(target->GetFSSpec().GetPOSIXPath(), first);
    EXPECT_EQ(listener.heard, before);
}

TEST_F(DropTarget, MediaBrowserItemsBecomeTheirFilesOrFolders)
{
    Listener listener(&window);
    // A recording of the TV recorder's archive is its folder.
    const uint64_t archive = browser.AddSource(mediasource::kRecorderArchive, recording);
    EXPECT_EQ(target->DragReceive(ItemDrag(archive, 42, false)), noErr);
    // The file was asked for once, by the item's own id.
    EXPECT_EQ(browser.asked, std::vector<int64_t>{42});
    // The browser gave Show/episode.mpg, but the target keeps the folder around it and reports it
    // as one.
    EXPECT_EQ(target->GetFSSpec().GetPOSIXPath(), Path("Show"));
    EXPECT_EQ(listener.folder, 1u);
    // A list only from a movie folder.
    const uint64_t movies = browser.AddSource(mediasource::kMovieFolder, first);
    EXPECT_EQ(target->DragReceive(ItemDrag(movies, 7, true)), noErr);
    EXPECT_EQ(target->GetFSSpec().GetPOSIXPath(), first);
    const uint64_t music = browser.AddSource(mediasource::kMusicLibrary, second);
    // This source could give a file, so it is the list from a music library that is refused.
    EXPECT_EQ(target->DragReceive(ItemDrag(music, 8, true)), HIViewFSDropTarget::kDragNotAccepted);
    // A source that cannot give the file, and one that has gone.
    const uint64_t broken = browser.AddSource(mediasource::kGeneric, std::string());
    // The source is live, so the item is found, but its empty path makes the request for the file
    // fail.
    EXPECT_EQ(target->DragReceive(ItemDrag(broken, 9, false)), HIViewFSDropTarget::kDragNotAccepted);
    const uint64_t gone = browser.AddSource(mediasource::kGeneric, second);
    // Built while the source still exists and used after it has been erased, so the token is known
    // but yields no items.
    const DragRef stale = ItemDrag(gone, 10, false);
    browser.sources.erase(gone);
    EXPECT_FALSE(target->DragEnter(stale));
    EXPECT_EQ(target->DragReceive(stale), HIViewFSDropTarget::kDragNotAccepted);
    // Still the file from the movie folder: none of the refused drops has replaced it.
    EXPECT_EQ(target->GetFSSpec().GetPOSIXPath(), first);
}

TEST_F(DropTarget, TheHandleFindsOnlyDropTargets)
{
    QWidget plain;
    try {
        CHIViewFSDropTarget wrong(&plain);
        // Reached only if the constructor does not throw; without it a handle on a plain widget
        // would pass unnoticed.
        ADD_FAILURE() << "a plain widget is no drop target";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrNilPointer);
    }
    CHIViewFSDropTarget handle(target->GetView());
    EXPECT_EQ(handle.Get(), target);
    // Registering again gives the same result as before, so callers need not keep track of whether
    // it was done.
    EXPECT_EQ(HIViewFSDropTarget::RegisterClass(), HIViewFSDropTarget::RegisterClass());
}

}  // namespace
