// The libraries' divided subviews build their tables with the columns of each kind of table, over the
// source that the factory makes for them, and go without leaving a callback behind.
#include "browser/ui/libraries/LibraryMediaBrowserSubViews.h"

#include "browser/ui/frame/CMediaBrowserTestTable.h"
#include "browser/ui/libraries/CMediaBrowserLibrarySources.h"

#include <gtest/gtest.h>

namespace {

template <class SubView>
SubView& Make(CHIView& holder)
{
    const TRect frame(0, 0, 320, 400);
    holder = CreateTView<SubView>(&frame, nullptr);
    auto* subview = GetTViewFromControl<SubView>(holder, true);
    subview->FinishCreate();
    return *subview;
}

}  // namespace

TEST(LibrarySubViews, TablesHaveTheirKindsColumns)
{
    CHIView music;
    ITunesMediaBrowserSubView& tunes = Make<ITunesMediaBrowserSubView>(music);
    ASSERT_NE(tunes.GetSource(), nullptr);
    EXPECT_EQ(tunes.GetSource()->SourceType(), kMediaSourceITunes);
    ASSERT_NE(tunes.GetItemTable(), nullptr);
    EXPECT_EQ(tunes.GetItemTable()->GetNumColumns(), 3u);
    ASSERT_NE(tunes.GetListOfListsTable(), nullptr);
    EXPECT_EQ(tunes.GetListOfListsTable()->GetNumColumns(), 3u);
    EXPECT_EQ(tunes.GetSpotlightParameter().UTF8(), "kind:music");

    CHIView photos;
    IPhotoMediaBrowserSubView& pictures = Make<IPhotoMediaBrowserSubView>(photos);
    ASSERT_NE(pictures.GetSource(), nullptr);
    EXPECT_EQ(pictures.GetSource()->SourceType(), kMediaSourceIPhoto);
    EXPECT_EQ(pictures.GetItemTable()->GetNumColumns(), 1u);
    EXPECT_EQ(pictures.GetListOfListsTable()->GetNumColumns(), 2u);
    EXPECT_EQ(pictures.GetSpotlightParameter().UTF8(), "kind:image");

    // The music library's reader keeps no callback of a subview that is gone.
    music = CHIView();
    CITunesLibrary::SharedInstance().CheckUpdate();
}
