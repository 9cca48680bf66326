#pragma once

#include "browser/ui/CMediaPreview.h"
#include "browser/ui/drags/UMediaBrowser.h"
#include "core/types/TCFString.h"
#include "views/events/TCarbonEvent.h"
#include "views/graphics/Geometry.h"
#include "views/tables/STableIndex.h"

#include <QMenu>
#include <QRect>

#include <cstdint>
#include <memory>

class CMediaBrowserStorage;
class TViewPlus;

// The media browser's commands.
namespace mbcommands {
constexpr uint32_t kAdd = uint32_t(platform::FourCharCode("MBba"));
constexpr uint32_t kPlay = uint32_t(platform::FourCharCode("MBbp"));
constexpr uint32_t kReveal = uint32_t(platform::FourCharCode("MBrf"));
constexpr uint32_t kFilter = uint32_t(platform::FourCharCode("MBfi"));
constexpr uint32_t kContentType = uint32_t(platform::FourCharCode("MBsc"));
constexpr uint32_t kAddToMenu = uint32_t(platform::FourCharCode("MBa2"));
constexpr uint32_t kAddItemsTo = uint32_t(platform::FourCharCode("MBa3"));
constexpr uint32_t kAddListToDefault = uint32_t(platform::FourCharCode("MBa4"));
constexpr uint32_t kAddListTo = uint32_t(platform::FourCharCode("MBa5"));
constexpr uint32_t kListPopup = uint32_t(platform::FourCharCode("MBsl"));
constexpr uint32_t kEjectList = uint32_t(platform::FourCharCode("MBej"));
constexpr uint32_t kEjectRow = uint32_t(platform::FourCharCode("MBEj"));
// The destination number that an add-to menu item carries, as its action's property.
constexpr const char* kDestinationProperty = "mbDestination";
}  // namespace mbcommands

// Gives a table its contextual menu and enables its commands.
class CMBContextualMenuProvider {
public:
    virtual ~CMBContextualMenuProvider() = default;
    // A menu the caller owns, or null.
    virtual QMenu* CopyContextualMenuForView(CGPoint where, TViewPlus* view, bool lists);
    virtual bool ValidateHICommand(const HICommandExtended& command);
};

// What every media-browser subview shares: the one preview it may have open, Play, Stop and Reveal,
// the tables' contextual menu with the document's destinations, and the notify client through which it
// reports to the window. The class that mixes it in is a view class of the toolkit.
class TMediaBrowserSubView : public CMediaPreview::CMediaPreviewOwner, public CMBContextualMenuProvider {
public:
    // The window's main view, as a subview sees it.
    class MediaBrowserSubViewNotifyClient {
    public:
        virtual ~MediaBrowserSubViewNotifyClient();
        virtual void PlaylistHasChanged(Int64 list, bool clearSearch) = 0;
        virtual void MediaPreviewDidClose() = 0;
        // The preview started or stopped playing.
        virtual void MediaPreviewPlayingChanged() {}
        virtual bool ValidateHICommand(const HICommandExtended& command) = 0;
        virtual int GetNumberOfDestinations() { return 0; }
        // Destinations count from 1.
        virtual void GetIndDestinationName(int, TCFString&) {}
        virtual void DropSelectedItemsOnDestination(int index, bool lists);
    };

    TMediaBrowserSubView() = default;
    // Stops and closes an open preview.
    ~TMediaBrowserSubView() override;
    TMediaBrowserSubView(const TMediaBrowserSubView&) = delete;
    TMediaBrowserSubView& operator=(const TMediaBrowserSubView&) = delete;

    void MediaPreviewWillStartPlaying(uint32_t flags, CMediaPreview* preview) override;
    void MediaPreviewDidStartPlaying(uint32_t flags, CMediaPreview* preview) override;
    void MediaPreviewDidStop(CMediaPreview* preview) override;
    void MediaPreviewDidClose(CMediaPreview* preview) override;

    // Once, after the view was made and placed.
    virtual void FinishCreate() {}
    virtual void DoFilter(const TCFString&) {}
    virtual void DoCheckForUpdates() {}
    // Hiding closes the preview.
    virtual void DoShowHide(bool show);
    virtual TCFString GetSpotlightParameter() { return {}; }
    virtual void SetNotifyClient(MediaBrowserSubViewNotifyClient* client) { fNotifyClient = client; }
    // The drop data of the selected items, or of the selected list; null when there is nothing.
    virtual std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromSelection() { return nullptr; }
    virtual std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromPlaylistSelection() { return nullptr; }
    // A second press while playing stops.
    virtual void DoPlay();
    virtual void DoStop();
    virtual bool IsPlaying();
    virtual bool CanPlaySelection() { return false; }
    virtual bool HasSelection() { return false; }
    virtual void DoRevealInFinder();
    QMenu* CopyContextualMenuForView(CGPoint where, TViewPlus* view, bool lists) override;
    bool ValidateHICommand(const HICommandExtended& command) override;
    virtual void DoPlayFile(const TFSSpec& file);
    // The first selected row of the item table, 0 when none.
    virtual STableIndex GetFirstSelectedIndex() = 0;
    // The storage of the item table, null when none.
    virtual CMediaBrowserStorage* GetItemStorage() = 0;
    // The global rectangle the preview grows from; empty for the front window's.
    virtual void GetPreviewStartRect(QRect* rect);

    MediaBrowserSubViewNotifyClient* GetNotifyClient() const { return fNotifyClient; }
    CMediaPreview* GetPreview() const { return fPreview.get(); }
    STableIndex GetPlayingIndex() const { return fPlayingIndex; }
    // The destination of an add-to command: the one its menu item carries, else the one last chosen
    // from this subview's menu; 0 for none.
    int TakeDestinationOfCommand(const HICommandExtended& command);

protected:
    // Stops and closes the open preview; it reports its closing later.
    void StopAndClosePreview();

private:
    MediaBrowserSubViewNotifyClient* fNotifyClient = nullptr;
    std::unique_ptr<CMediaPreview> fPreview;
    // A preview closed while its window's loop still runs, kept until that loop has returned.
    std::unique_ptr<CMediaPreview> fClosed;
    int32_t fShowing = 0;
    int fChosenDestination = 0;
    STableIndex fPlayingIndex = 0;
};
