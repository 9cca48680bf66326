/*
 * Checks what the base class of the media sources does by itself, through a subclass that
 * overrides little: the delivery of callbacks, the answers to optional operations, and the static
 * factory and icons. A listener is a function with a data pointer, and RemoveCallbacks finds it by
 * that pointer. In the callback tests the listeners write to one common log, so the order between
 * them can be compared.
 */
#include "browser/ui/sources/CMediaBrowserSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A source with only what every source must give: two lists of a few items.
class CBareSource : public CMediaBrowserSource {
public:
    TIconRef GetSourceIcon() override { return {}; }
    TCFString GetSourceName() override { return TCFString("Bare"); }
    TCFString GetItemTitle(Int64 item) override { return TCFString::Int(item); }
    long GetNumItems(Int64 list) override { return list == 1 ? 3 : 0; }
    // The id holds both the list and the index: 102 is index 2 of list 1. The lookups below rest
    // on this.
    Int64 GetItemID(Int64 list, STableIndex index) override { return list * 100 + index; }
    long GetNumLists(bool) override { return 2; }
    Int64 GetListID(long index, bool) override { return index + 1; }
    TCFString GetListTitle(Int64 list) override { return TCFString::Int(list); }
};

// The data pointer of one listener. With leaveOnFirstCall set it removes itself from within its
// own call, so source must be set as well.
struct Heard {
    std::vector<std::string>* log = nullptr;
    std::string name;
    CMediaBrowserSource* source = nullptr;
    bool leaveOnFirstCall = false;
};

// Logs before it leaves, so the call in which a listener removes itself still shows.
void Record(Int64 id, void* data)
{
    auto* heard = static_cast<Heard*>(data);
    heard->log->push_back(heard->name + ":" + std::to_string(int64_t(id)));
    if (heard->leaveOnFirstCall)
        heard->source->RemoveCallbacks(data);
}

}  // namespace

TEST(CMediaBrowserSourceTest, CallbacksAreCalledInOrderAndNeverAfterTheirListenerLeft)
{
    CBareSource source;
    std::vector<std::string> log;
    Heard a{&log, "a", &source};
    Heard b{&log, "b", &source, true};
    Heard c{&log, "c", &source};
    source.AddCallback(Record, &a);
    source.AddCallback(Record, &b);
    source.AddCallback(Record, &c);

    source.CallCallbacks(7);
    source.CallCallbacks(8);
    // b leaves during the delivery of 7, yet c behind it still hears 7. The delivery of 8 then
    // reaches a and c only.
    EXPECT_EQ(log, (std::vector<std::string>{"a:7", "b:7", "c:7", "a:8", "c:8"}));

    source.RemoveCallbacks(&a);
    EXPECT_EQ(source.CallbackCount(), 1u);
}

TEST(CMediaBrowserSourceTest, ARemovalDuringADeliverySkipsTheRemovedListener)
{
    CBareSource source;
    std::vector<std::string> log;
    Heard later{&log, "later", &source};
    struct Remover {
        CMediaBrowserSource* source;
        void* victim;
        std::vector<std::string>* log;
    } remover{&source, &later, &log};
    // Registered before its victim, so the victim's turn is still to come when it is removed.
    source.AddCallback(
        [](Int64, void* data) {
            auto* r = static_cast<Remover*>(data);
            r->log->push_back("remover");
            r->source->RemoveCallbacks(r->victim);
        },
        &remover);
    source.AddCallback(Record, &later);
    source.CallCallbacks(1);
    EXPECT_EQ(log, (std::vector<std::string>{"remover"}));
}

TEST(CMediaBrowserSourceTest, ASourceWithOnlyTheRequiredOperationsHasNeutralAnswers)
{
    CBareSource source;
    TFSSpec file;
    EXPECT_EQ(source.ExportToFile(101, file, nullptr), kErrParam);
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(source.GetTooltipForItem(101), TCFString("101"));
    EXPECT_EQ(source.GetTooltipForList(2), TCFString("2"));
    EXPECT_TRUE(source.GetItemArtist(101).IsEmpty());
    EXPECT_FALSE(source.GetItemImage(101));
    EXPECT_TRUE(source.GetItemIcon(101).IsNull());
    EXPECT_EQ(source.SourceType(), kMediaSourceNone);
    EXPECT_EQ(source.GetIndexForItem(1, 102), 2);
    EXPECT_EQ(source.GetIndexForItem(1, 999), -1);
    // By the formula 200 would be index 0 of list 2, but that list reports no items, so the lookup
    // finds nothing.
    EXPECT_EQ(source.GetIndexForItem(2, 200), -1);  // an empty list
}

TEST(CMediaBrowserSourceTest, TheFactoryMakesOnlyItsOwnKindsButEveryShownKindHasAnIcon)
{
    // The file browser's kind has an icon but is not made by this factory; 42 stands for a kind
    // that has neither.
    EXPECT_EQ(CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceFileBrowser, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CMediaBrowserSource::CreateMediaBrowserSource(EMediaSourceApplication(42), nullptr, nullptr),
              nullptr);
    EXPECT_FALSE(CMediaBrowserSource::GetSourceIcon(kMediaSourceFileBrowser).IsNull());
    EXPECT_FALSE(CMediaBrowserSource::GetSourceIcon(kMediaSourceDVDVideo).IsNull());
    EXPECT_TRUE(CMediaBrowserSource::GetSourceIcon(EMediaSourceApplication(42)).IsNull());
}
