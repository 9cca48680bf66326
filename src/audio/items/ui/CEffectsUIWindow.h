#pragma once

#include "audio/items/CSoundEffectArraySpec.h"
#include "core/types/TCFString.h"
#include "views/dialogs/CNibDialog.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class CEffectsUIWindow;
class QMenu;
class QWidget;

// The installed effects that take sound in and give sound out, sorted by name, as the effect popup
// lists them: item 1 is "no effect", item 2 a separator, the effects from item 3.
class CAudioUnitList {
public:
    struct Unit {
        EffectComponentRef component = nullptr;
        TCFString name;
    };

    CAudioUnitList();

    // The menu gets the list's items, and only those.
    void AdjustMenu(QMenu* menu) const;
    // The item of the unit; 1 when it is not listed.
    int FindMenuEntry(EffectComponentRef component) const;
    // The unit of an item; null for items 1 and 2 and past the list.
    EffectComponentRef GetMenuEntry(int item) const;
    const std::vector<Unit>& GetUnits() const { return fUnits; }

    static constexpr int kFirstUnitItem = 3;

private:
    std::vector<Unit> fUnits;
};

// One effect's editing view: a setting per row over the effect's background picture, shown under the
// effects window's controls. Changing a setting tells the window, which marks the project changed.
class CEffectUI {
public:
    // The slot must hold an effect ('asrt' otherwise).
    CEffectUI(const CSoundEffectSpec& location, CEffectsUIWindow* owner);
    ~CEffectUI();
    CEffectUI(const CEffectUI&) = delete;
    CEffectUI& operator=(const CEffectUI&) = delete;

    // Each throws 'asrt' when the view already is in that state.
    void Show();
    void Hide();
    void Select();
    // The view's frame; empty without a view.
    QRect GetFrame() const;
    // The view's size changed: the owner fits itself when this is its current view.
    void ResizedControl();

    const CSoundEffectSpec& GetLocation() const { return fLocation; }
    bool IsShown() const { return fShown; }
    QWidget* GetView() const { return fView.data(); }

private:
    void BuildRows();

    CSoundEffectSpec fLocation;
    CEffectsUIWindow* fOwner = nullptr;
    TRackPtr<CAudioUnitEffectSocket> fEffect;  // kept alive while its settings are shown
    QPointer<QWidget> fView;
    bool fShown = false;
    platform::media::EffectUnit* fAudioUnit = nullptr;  // the effect's; not owned
    int fListenerToken = 0;
    std::vector<uint32_t> fParameters;
};

// The program's single effects window: the chain of one audio track, a slot at a time. For each of
// the three slots the user picks an installed effect, switches it on and off and edits its settings,
// and moves to another track of the disc through the track switcher.
class CEffectsUIWindow : public CNibDialogDirector {
public:
    // How the track list lets the window move between tracks.
    class TrackSwitcher {
    public:
        virtual ~TrackSwitcher() = default;
        // 0 hides the track popup, 1 shows it disabled, 2 enabled.
        virtual int GetControlsState(const CSoundEffectSpec&) { return 0; }
        // The title of the track that owns the chain.
        virtual TCFString GetTitle(const CSoundEffectSpec&) { return TCFString(); }
        // The location to show after the user picked `item` of the track popup; the empty location
        // changes nothing.
        virtual CSoundEffectSpec SwitchTrack(const CSoundEffectSpec&, int /*item*/)
        {
            return CSoundEffectSpec();
        }
        // Fills the track popup's menu; the item to select, none when 0 or less.
        virtual int AdjustTrackPopup(QMenu*) { return 0; }
    };

    static constexpr const char* kNib = "AudioSettings";
    static constexpr const char* kWindow = "AUEffectPopup";
    static constexpr uint32_t kSlot1ID = 0x454E7531;      // 'ENu1'
    static constexpr uint32_t kSlot2ID = 0x454E7532;      // 'ENu2'
    static constexpr uint32_t kSlot3ID = 0x454E7533;      // 'ENu3'
    static constexpr uint32_t kEffectID = 0x45666665;     // 'Effe'
    static constexpr uint32_t kEnableID = 0x456E6162;     // 'Enab'
    static constexpr uint32_t kTrackID = 0x54726B50;      // 'TrkP'
    static constexpr uint32_t kSeparatorID = 0x53657061;  // 'Sepa'
    static constexpr int16_t kStringsList = 8144;
    static constexpr int16_t kUnnamedEffect = 4;
    static constexpr int16_t kNoEffect = 5;
    static constexpr int16_t kViewFailed = 8;
    static constexpr int kSlots = 3;

    CEffectsUIWindow(CDirectorOwner* owner, TrackSwitcher* switcher);
    ~CEffectsUIWindow() override;

    // The single window, made on first use under the owner that SetGlobalOwner gave.
    static CEffectsUIWindow* GetGlobal();
    // The existing window, or null.
    static CEffectsUIWindow* PeekGlobal() { return sGlobal; }
    // Destroys the single window; the document that owns it calls this before it closes.
    static void DisposeGlobal();
    // The owner of the window made later, and what marks its project changed.
    static void SetGlobalOwner(CDirectorOwner* owner);
    static CDirectorOwner* GetGlobalOwner() { return sGlobalOwner; }

    void SetTrackSwitcher(TrackSwitcher* switcher);
    TrackSwitcher* GetTrackSwitcher() const { return fTrackSwitcher; }
    // Does nothing at the empty location.
    void ShowUIWindow();
    void HideUIWindow();
    void SelectWindow() override;
    void CloseWind(CWindow* window) override;
    int32_t ProcessHICommand(uint32_t command) override;

    void SwitchLocation(const CSoundEffectSpec& location, const TCFString& title);
    void ClearEffectAt(const CSoundEffectSpec& location, bool refresh);
    // Forgets a chain that is being destroyed.
    void EffectArrayDied(const CSoundEffectArraySpec& array);
    // Shows the slot again after the track list changed tracks or chains.
    void DataChanged();
    // Puts an effect (or none) into the shown slot and brings the controls up to date.
    void TransitionToEffect(const TRackPtr<CAudioUnitEffectSocket>& effect);
    void AdjustSizes();
    // Marks the owner's project changed.
    static void SetDiscChanged();
    // A setting of a shown effect changed.
    void ParameterChanged();

    bool IsShown() const { return fShown; }
    const CSoundEffectSpec& GetLocation() const { return fLocation; }
    const TCFString& GetTitle() const { return fTitle; }
    CEffectUI* GetCurrentView() const { return fCurrentView; }
    size_t CountEffectViews() const { return fEffectViews.size(); }
    int GetMinimumWidth() const { return fMinimumWidth; }
    int GetTopHeight() const { return fTopHeight; }
    // Where effect views go.
    QWidget* GetViewArea() const;

    static const CAudioUnitList& GetAudioUnitsList();

private:
    CHIView View(uint32_t signature) const;
    CEffectUI* FindView(const CSoundEffectSpec& location) const;
    void DeleteView(CEffectUI* view);
    void UpdateTrackPopup();
    void ShowTrackPopup(bool show);
    void UpdateSlotButtons();
    // Selects the effect's item in the effect popup; an effect the popup does not offer gets an item
    // of its own, so that showing its slot never removes it.
    void SelectEffectItem(const TRackPtr<CAudioUnitEffectSocket>& effect);
    EffectComponentRef SlotComponent() const;

    TrackSwitcher* fTrackSwitcher = nullptr;  // not owned
    std::vector<std::unique_ptr<CEffectUI>> fEffectViews;
    CSoundEffectSpec fLocation;
    TCFString fTitle;
    CEffectUI* fCurrentView = nullptr;
    int fMinimumWidth = 0;
    int fTopHeight = 0;
    bool fShown = false;
    CDirectorOwner* fOwner = nullptr;

    static inline CEffectsUIWindow* sGlobal = nullptr;
    static inline CDirectorOwner* sGlobalOwner = nullptr;
};
