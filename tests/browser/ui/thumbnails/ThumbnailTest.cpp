// The picture cache and its renderer: eviction of the oldest, renumbering, the queue's order and its
// merging of duplicates, retries, the fitted size, and requests that go with their source.
#include "browser/ui/thumbnails/CThumbnailCache.h"
#include "core/LException.h"
#include "support/browser/FakeMediaSource.h"

#include <QImage>
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The cache finds a picture by key and name together. All tests use this one key, so their names
// alone keep the pictures apart.
constexpr uint32_t kKey = uint32_t(platform::FourCharCode("test"));

TCGImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return TCGImage(image);
}

// The creator writes to made and the callback to ready, so a picture that was tried but not
// delivered can be told from one that was.
struct Log {
    std::vector<std::string> made;
    std::vector<std::string> ready;
};

// Makes a picture of a given size, says it cannot, or asks to be tried later a number of times.
class Creator : public CThumbnailCreator {
public:
    Creator(Log* log, QSize size, int laterTimes = 0, bool fails = false)
        : fLog(log), fSize(size), fLater(laterTimes), fFails(fails)
    {
    }
    bool CreateThumbnail(uint32_t, const TCFString& name, TCGImage& picture) override
    {
        // With laterTimes 1 the first call throws and the second goes on. The throw comes before
        // the log entry, so a postponed attempt leaves no trace in made.
        if (fLater-- > 0)
            LException::Throw(kErrTryLater);
        fLog->made.push_back(name.UTF8());
        if (fFails)
            return false;
        picture = Picture(fSize.width(), fSize.height());
        return true;
    }

private:
    Log* fLog = nullptr;
    QSize fSize;
    int fLater = 0;
    bool fFails = false;
};

void Ready(uint32_t, const TCFString& name, void* data, const TCGImage&)
{
    static_cast<Log*>(data)->ready.push_back(name.UTF8());
}

class Thumbnails : public testing::Test {
protected:
    // Cache and queue are shared by the whole process. Requests left over are worked off, and the
    // second Clear() drops the pictures made by doing so.
    void SetUp() override
    {
        cache.Clear();
        while (CThumbnailRenderer::QueueLength() > 0)
            Turn();
        cache.Clear();
    }
    // One turn serves one request, which lets the tests follow the queue step by step.
    static void Turn() { CThumbnailRenderer::GetRenderer().SpendTime(EventRecord{}); }
    // The creator writes to log while the callback gets data, so passing another data pointer
    // makes a second listener for the same picture. The false at the end queues the request
    // instead of making the picture at once.
    void Schedule(const char* name, Log* log, QSize size = QSize(10, 10), int later = 0, void* data = nullptr)
    {
        CThumbnailRenderer::ScheduleRendering(kKey, TCFString(name),
                                              std::make_unique<Creator>(log, size, later), &Ready,
                                              data != nullptr ? data : log, false);
    }

    CThumbnailCache& cache = CThumbnailCache::GetThumbnailCache();
};

TEST_F(Thumbnails, AFullCacheDropsTheHundredUsedLongestAgo)
{
    for (int i = 0; i < 1000; ++i)
        cache.PushImage(kKey, TCFString::Int(i), Picture(1, 1));
    EXPECT_EQ(cache.Count(), 1000);
    TCGImage found;
    // The lookup itself renews the stamp. Without it, 5 would be among the first to go.
    EXPECT_TRUE(cache.GetImageFromCache(kKey, TCFString::Int(5), found)) << "used now: it survives";
    cache.PushImage(kKey, TCFString::Int(5), Picture(2, 2));
    EXPECT_EQ(cache.Count(), 1000) << "a replaced picture is not a new one";
    cache.PushImage(kKey, TCFString("new"), Picture(1, 1));
    // 1000 less 100 plus the new one. Dropped are 0 to 4 and 6 to 100, since 5 was used again, so
    // 101 is the oldest that stays.
    EXPECT_EQ(cache.Count(), 901);
    EXPECT_TRUE(cache.GetImageFromCache(kKey, TCFString::Int(5), found));
    EXPECT_EQ(found.Width(), 2u);
    EXPECT_FALSE(cache.GetImageFromCache(kKey, TCFString::Int(0), found));
    EXPECT_FALSE(cache.GetImageFromCache(kKey, TCFString::Int(100), found));
    EXPECT_TRUE(cache.GetImageFromCache(kKey, TCFString::Int(101), found));
}

TEST_F(Thumbnails, StampsStartAgainAtOneInTheirOrder)
{
    cache.PushImage(kKey, TCFString("a"), Picture(1, 1));
    cache.PushImage(kKey, TCFString("b"), Picture(1, 1));
    // The next use reaches the limit and sets off the renumbering. "b" is then the one used
    // longest ago and gets 1, "a" gets 2, and counting goes on at 3.
    cache.SetNextStamp(CThumbnailCache::kStampLimit);
    TCGImage found;
    cache.GetImageFromCache(kKey, TCFString("a"), found);
    EXPECT_EQ(cache.StampOf(kKey, TCFString("b")), 1);
    EXPECT_EQ(cache.StampOf(kKey, TCFString("a")), 2);
    EXPECT_EQ(cache.NextStamp(), 3);
}

TEST_F(Thumbnails, PicturesAreFittedIntoTheSquareKeepingTheirShape)
{
    struct Case {
        QSize in;
        QSize out;
    };
    // The longer side becomes 128 and the other follows, rounded down: 100 x 300 gives 100 * 128 /
    // 300 = 42. For 5000 x 1 that would be 0, so a side is held at 1 at least. Smaller pictures
    // such as 50 x 20 are not enlarged.
    const Case cases[] = {{{640, 480}, {128, 96}}, {{100, 300}, {42, 128}}, {{128, 128}, {128, 128}},
                          {{4000, 100}, {128, 3}}, {{50, 20}, {50, 20}},    {{5000, 1}, {128, 1}}};
    for (const Case& c : cases) {
        Log log;
        // The last argument true makes the picture within the call, so it can be looked up without
        // a turn.
        CThumbnailRenderer::ScheduleRendering(kKey, TCFString("fit"), std::make_unique<Creator>(&log, c.in),
                                              nullptr, nullptr, true);
        TCGImage stored;
        ASSERT_TRUE(cache.GetImageFromCache(kKey, TCFString("fit"), stored));
        EXPECT_EQ(QSize(int(stored.Width()), int(stored.Height())), c.out)
            << c.in.width() << "x" << c.in.height();
        // The next case uses the same name and must not find this picture.
        cache.RemoveImage(kKey, TCFString("fit"));
    }
}

TEST_F(Thumbnails, TheNewestRequestComesFirstAndDuplicatesAreMadeOnce)
{
    Log log;
    Log other;
    Schedule("a", &log, {10, 10}, 0, &other);  // another table: its own callback
    Schedule("b", &log);
    Schedule("a", &log);
    Schedule("a", &log);  // the same row again: one callback
    // The repeated request moved "a" in front of "b", although "a" was first asked for before it.
    // One picture then serves all three requests for "a" and calls both listeners once.
    Turn();
    EXPECT_EQ(log.made, std::vector<std::string>{"a"});
    EXPECT_EQ(log.ready, std::vector<std::string>{"a"});
    EXPECT_EQ(other.ready, std::vector<std::string>{"a"});
    Turn();
    EXPECT_EQ(log.made, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(CThumbnailRenderer::QueueLength(), 0u);
}

TEST_F(Thumbnails, ARequestAskedAgainLaterWaitsBehindEveryOther)
{
    Log log;
    Schedule("late", &log, {10, 10}, 1);
    Schedule("first", &log);
    Turn();  // "first"
    Schedule("second", &log);
    Turn();  // "second", newest at the front
    Turn();  // "late" went to the back and is served now
    // "late" had its turn but threw, so nothing was added; the request stays queued and the next
    // turn makes it.
    EXPECT_EQ(log.made, (std::vector<std::string>{"first", "second"}));
    Turn();
    EXPECT_EQ(log.made, (std::vector<std::string>{"first", "second", "late"}));
}

TEST_F(Thumbnails, APictureThatCannotBeMadeIsNotAskedForAgain)
{
    Log log;
    CThumbnailRenderer::ScheduleRendering(
        kKey, TCFString("none"), std::make_unique<Creator>(&log, QSize(), 0, true), &Ready, &log, false);
    Turn();
    TCGImage stored;
    // The failure is stored as an empty picture: the lookup succeeds, but the image it gives is
    // null.
    EXPECT_TRUE(cache.GetImageFromCache(kKey, TCFString("none"), stored));
    EXPECT_FALSE(stored);
    EXPECT_TRUE(log.ready.empty());
    // This creator could make a picture, but the stored failure answers first, so it is neither
    // run nor queued.
    const TCGImage answer =
        CThumbnailCache::GetImage(kKey, TCFString("none"), std::make_unique<Creator>(&log, QSize(4, 4)),
                                  &Ready, &log, false, Picture(3, 3));
    EXPECT_FALSE(answer) << "the cached answer, not the default";
    EXPECT_EQ(CThumbnailRenderer::QueueLength(), 0u);
}

TEST_F(Thumbnails, RequestsGoWithTheSourceTheyRead)
{
    // Made with new so that it can be deleted while its request still waits.
    auto* source = new FakeMediaSource;
    const Int64 item = source->AddItem({"x", "", "", 0, 0, 0, "", true});
    CThumbnailRenderer::ScheduleRendering(
        kKey, TCFString("x"), std::make_unique<CThumbnailCreatorMB>(source, item), nullptr, nullptr, false);
    Log log;
    Schedule("kept", &log);
    delete source;
    // Only the request that reads from the deleted source is gone. Had it stayed, the next turn
    // would have read from a deleted object.
    EXPECT_EQ(CThumbnailRenderer::QueueLength(), 1u);
    Turn();
    EXPECT_EQ(log.made, std::vector<std::string>{"kept"});
}

}  // namespace
