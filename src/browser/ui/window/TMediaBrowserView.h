#pragma once

#include "browser/ui/frame/TMediaBrowserSubView.h"
#include "browser/ui/sources/CMediaBrowserSource.h"
#include "views/hiview/TViewRegistrar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

#include <array>
#include <functional>

class QAbstractButton;

// One content type of the pop-up: its item, the kind of source it shows, the id its subview gets,
// whether it is offered, and how its subview is made (null until its class exists). A subview class
// joins the browser with one line in the table of MediaBrowserContentTypes.cpp.
struct SMediaBrowserContentType {
    using Maker = CHIView (*)(const TRect& frame);
    long menuItem = 0;
    EMediaSourceApplication type = kMediaSourceNone;
    THIViewID id;
    bool (*offered)() = nullptr;
    Maker make = nullptr;
};

// A maker for the table: a new view of class T at `frame`.
template <RegisteredView T>
CHIView MakeMediaBrowserSubView(const TRect& frame)
{
    return CreateTView<T>(&frame, nullptr);
}

// The media browser's main view: the content-type pop-up, the search field, Add and Play, and the
// content area in which each content type's subview is made the first time it is shown. It hears every
// subview, keeps the buttons' state and hands the selection to the main document as a simulated drop.
class TMediaBrowserView : public TViewPlus, public TMediaBrowserSubView::MediaBrowserSubViewNotifyClient {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TMediaBrowserView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBrw"))};
    static constexpr THIViewID kViewID{uint32_t(platform::FourCharCode("MBrV")), 0};
    static constexpr THIViewID kContentPopupID{uint32_t(platform::FourCharCode("MBsc")), 0};
    static constexpr THIViewID kSearchFieldID{uint32_t(platform::FourCharCode("MBfi")), 0};
    static constexpr THIViewID kAddButtonID{uint32_t(platform::FourCharCode("MBba")), 0};
    static constexpr THIViewID kPlayButtonID{uint32_t(platform::FourCharCode("MBbp")), 0};
    static constexpr THIViewID kContentAreaID{uint32_t(platform::FourCharCode("MBct")), 0};
    static constexpr int32_t kDefaultContentType = kMediaSourceITunes;
    static constexpr const char* kContentTypePref = "media browser content type";
    static constexpr int16_t kStrings = 8192;
    static constexpr size_t kTypes = 9;

    explicit TMediaBrowserView(QWidget* view);
    ~TMediaBrowserView() override;

    // The table of content types, in the order of the pop-up.
    static const std::array<SMediaBrowserContentType, 8>& ContentTypes();
    static long MenuIndexToBrowserContentType(long item);
    static long BrowserContentTypeToMenuIndex(long type);
    // For tests: the maker of a type in place of the table's; null restores the table's.
    static void SetSubViewMaker(EMediaSourceApplication type, SMediaBrowserContentType::Maker make);
    static bool IsContentTypeOffered(long type);

    virtual void FinishCreate();
    virtual long GetContentType();
    virtual void SetContentType(long type);
    void PlaylistHasChanged(Int64 list, bool clearSearch) override;
    void MediaPreviewDidClose() override;
    void MediaPreviewPlayingChanged() override { CheckPlayButtonState(); }
    virtual void DiskTypeHasChanged();
    int GetNumberOfDestinations() override;
    void GetIndDestinationName(int index, TCFString& name) override;
    void DropSelectedItemsOnDestination(int index, bool lists) override;
    virtual void ContentTypeChanged();
    virtual void DoFilter(const TCFString& text);
    virtual void DoAdd();
    virtual void DoPlay();
    virtual void DoRevealInFinder();
    virtual void CheckPlayButtonState();
    virtual void CheckAddButtonState();
    virtual bool ShouldEnablePlayButton();
    virtual bool ShouldEnableAddButton();
    virtual bool ShouldEnableRevealFileMenuItem();
    virtual long GetContentMenuIndex();

    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;
    void Draw(const QRegion&, CGContext*) override {}
    void InitializeSelf(TCarbonEvent& event) override;
    bool ValidateHICommand(const HICommandExtended& command) override;

    // The subview of a type, null until it was first shown.
    TMediaBrowserSubView* GetSubView(long type) const;
    QWidget* GetSubViewWidget(long type) const;
    TMediaBrowserSubView* GetCurrentSubView() const
    {
        return GetSubView(const_cast<TMediaBrowserView*>(this)->GetContentType());
    }
    QComboBox* GetContentPopup() const { return fContentPopup.data(); }
    QLineEdit* GetSearchField() const { return fSearchField.data(); }
    QAbstractButton* GetAddButton() const;
    QAbstractButton* GetPlayButton() const;
    bool PlayShowsPlaying() const { return fPlayShowsPlaying; }
    // Every made subview re-checks its library (the application became active); the first failure
    // ends the pass.
    void CheckAllForUpdates();

private:
    void SearchTextEdited();

    QPointer<QComboBox> fContentPopup;
    QPointer<QLineEdit> fSearchField;
    QPointer<QWidget> fAddButton;
    QPointer<QWidget> fPlayButton;
    QPointer<QWidget> fContentArea;
    std::array<TMediaBrowserSubView*, kTypes> fSubViews{};
    std::array<QPointer<QWidget>, kTypes> fSubViewWidgets{};
    QMetaObject::Connection fActivation;
    bool fPlayShowsPlaying = false;
};
