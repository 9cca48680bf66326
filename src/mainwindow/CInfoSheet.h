#pragma once

#include "builders/CISOBuilder.h"
#include "framework/controls/TIconRef.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <span>

class CHFSBuilder;
class CISOBuilderPane;
class CWindow;
class TCustomIconView;

// The sheet that shows one item of a data disc (a file, a folder or the disc itself) and lets the user
// rename it and hide it. For the disc of a Mac volume it also holds the disc's own icon, the view and
// background of its root window and the Windows program that autorun starts.
class CInfoSheet : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "VeskoMain";
    static constexpr const char* kItemWindow = "DataInfo";
    static constexpr const char* kDiscWindow = "DataInfoDisc";
    static constexpr THIViewID kNameID{uint32_t(platform::FourCharCode("Name")), 0};
    static constexpr THIViewID kKindID{uint32_t(platform::FourCharCode("Kind")), 0};
    static constexpr THIViewID kSizeID{uint32_t(platform::FourCharCode("Size")), 0};
    static constexpr THIViewID kWhereID{uint32_t(platform::FourCharCode("Wher")), 0};
    static constexpr THIViewID kCreatedID{uint32_t(platform::FourCharCode("Crea")), 0};
    static constexpr THIViewID kModifiedID{uint32_t(platform::FourCharCode("Modi")), 0};
    static constexpr THIViewID kInvisibleID{uint32_t(platform::FourCharCode("Invi")), 0};
    static constexpr THIViewID kIconID{uint32_t(platform::FourCharCode("Icon")), 0};
    static constexpr THIViewID kPasteHintID{uint32_t(platform::FourCharCode("Ipas")), 0};
    static constexpr THIViewID kClearHintID{uint32_t(platform::FourCharCode("Iclr")), 0};
    static constexpr THIViewID kViewID{uint32_t(platform::FourCharCode("View")), 0};
    static constexpr THIViewID kBackgroundID{uint32_t(platform::FourCharCode("Bakg")), 0};
    static constexpr THIViewID kPictureButtonID{uint32_t(platform::FourCharCode("BaSe")), 0};
    static constexpr THIViewID kPictureNameID{uint32_t(platform::FourCharCode("BaIW")), 0};
    static constexpr THIViewID kColourID{uint32_t(platform::FourCharCode("BaCo")), 0};
    static constexpr THIViewID kAutorunID{uint32_t(platform::FourCharCode("WAuR")), 0};
    static constexpr uint32_t kBackgroundCommand = uint32_t(platform::FourCharCode("Bakg"));
    static constexpr uint32_t kSelectPictureCommand = uint32_t(platform::FourCharCode("BaSe"));
    static constexpr int16_t kKindStrings = 223;
    static constexpr int16_t kPhotoDiscStrings = 8131;
    // Background options of the root window.
    enum : int32_t { kBackgroundNone = 1, kBackgroundColour = 2, kBackgroundPicture = 3 };

    // Shows the item (folder, index) of the builder: a folder is (itself, 0), a file (its folder, its
    // index from 1), the disc (the root, 0). With (null, 0) a new folder is made first so that it can be
    // named; cancelling takes it out again. True when the user confirmed; `index` then follows the file
    // to its place after a rename, and `folder` names the folder that was made.
    static bool RunInfoSheet(CWindow* parent, CISOBuilder* builder, CISOBuilderPane* pane, CISODir*& folder,
                             int32_t& index);
    // The sheet on screen now, else null.
    static CInfoSheet* GetCurrent() { return sCurrent; }

    explicit CInfoSheet(CDirectorOwner* owner = nullptr);
    ~CInfoSheet() override;

    void IInfoSheet(CDirectorOwner* owner, bool disc, bool noNode);
    void DisplayNode(CISOBuilder* builder, CISODir* folder, int32_t index);
    // The edited name when the builder took it; false (the builder has said why) when it refused it.
    bool CheckName(CISOBuilder* builder, CISODir* folder, int32_t index, TCFString& name);
    // Stores the disc-level settings of the sheet into the builder.
    void StoreDiscSettings(CHFSBuilder& hfs);

    static TCFString FormatFileCount(const tISOTreeInfo& info, bool macNaming);
    static TCFString FormatDirectorySize(const tISOTreeInfo& info);
    static TCFString FormatDirectoryInfo(const tISOTreeInfo& info, bool macNaming);
    static TCFString FormatTimeString(int64_t seconds);
    // Whether a name is one of a Windows program that autorun can start.
    static bool IsWindowsProgramName(const TCFString& name);

    TIconRef GetCustomIcon() const;
    void UpdateCustomIconText();
    TCustomIconView* IconViewHasFocus() const;
    void BackgroundSettingChanged();
    void DoSelectBackgroundPicture();
    const TFSSpec& GetBackgroundPicture() const { return fPicture; }

    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    int32_t ProcessHICommand(uint32_t command) override;

private:
    CHIView View(const THIViewID& id) const;
    void DisplayDisc(CHFSBuilder& hfs, CISODir* folder);
    void DisplayItem(CISOBuilder& builder, CISODir* folder, int32_t index, bool root);
    void ShowPictureName();

    static inline CInfoSheet* sCurrent = nullptr;
    bool fDisc = false;
    bool fNoNode = false;
    tISO9660Node fNode;
    TCustomIconView* fIconView = nullptr;
    TFSSpec fPicture;
};
