#pragma once

#include "authoring/themes/CVeskoTheme.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class CPSFile;

// The registry of menu themes: it finds the theme documents in the theme folders, checks that each has
// the groups and layers a menu needs, measures their layouts, keeps the list and the current theme
// (remembered in the preference "theme") and supplies the plain theme used when on-disc menus are
// switched off (preference "on-disc menu").
//
// Theme documents come from anywhere: one that cannot be read or lacks what a menu needs is left out
// of the list and named by GetInvalidThemes, never fatal.
//
// The registry is built once, on first use, and is shared by the window and the disc writer; its
// operations are serialised.
struct UVeskoThemes {
    // Theme folders, searched in this order; each is used only when it exists:
    //   0  "themes" among the program's resources (installed with it);
    //   1  "Menu Themes" in the folder that holds the program;
    //   2  the user's data folder ($XDG_DATA_HOME, else ~/.local/share), "quilvar", "Menu Themes";
    //      made when missing.
    static constexpr int32_t kThemeDirCount = 3;
    static constexpr char kResourceThemesFolder[] = "themes";
    static constexpr char kThemesFolder[] = "Menu Themes";
    static constexpr char kApplicationDataFolder[] = "quilvar";
    // The plain theme's document, in the resources' folder.
    static constexpr char kNoMenuFileName[] = "NoMenu.psd";
    // Identifiers of resource themes without a stored identifier: this prefix, then the file name
    // without extension, in lower case and without blanks.
    static constexpr char kIdentifierPrefix[] = "org.quilvar.themes.";

    // Something a themes menu is made in: the window's menu implements it.
    class MenuTarget {
    public:
        virtual ~MenuTarget() = default;
        // Drops items from the end or appends blank ones until the menu has `count`.
        virtual void SetItemCount(int32_t count) = 0;
        // Appends an item showing `text` as it stands (no shortcut or mnemonic characters are read
        // from it); 0 or an error code.
        virtual int32_t AppendLiteralItem(const TCFString& text) = 0;
    };

    // A theme document left out of the list, and why.
    struct InvalidTheme {
        TFSSpec file;
        std::string reason;
    };

    // Builds the list once; every other operation calls it first.
    static void InitThemes();

    // The theme to render with: the plain theme when on-disc menus are off and it exists, else the
    // current theme with its document open; null without themes. Throws -208 when the current theme
    // turns out invalid, and what CPSFile throws when its document cannot be opened.
    static const CVeskoTheme* GetCurrentTheme();
    static int32_t GetThemeIndex();
    static int32_t GetThemeCount();
    // Selects theme n: -43 when n is out of range, else 0. Throws -208 when the theme is invalid; the
    // current index then stays as it was.
    static int32_t SetThemeIndex(int32_t n);
    // The n-th entry, validated on first use (throws -208 when invalid); null out of range.
    static const CVeskoTheme* GetIndThemeInfo(int32_t n);
    // The first theme whose name is exactly `name`, validating those it passes; -1 when none.
    static int32_t GetThemeIndexByName(const TCFString& name);
    // The theme names as items firstItem, firstItem + 1, ... of the menu, after cutting or padding it to
    // firstItem - 1 items. -43 for a null menu or no themes, else the first failing append's code or 0.
    static int32_t BuildThemesMenu(MenuTarget* menu, uint16_t firstItem);
    // Closes the current theme's document; the next GetCurrentTheme opens it again.
    static void ReleaseCurrentTheme();
    // The documents found but left out, in the order they were met.
    static std::vector<InvalidTheme> GetInvalidThemes();

    // Checks and measures one document into `theme`; true when it is a usable theme. The reasons for a
    // rejected layout or document go to `diagnostics` when given.
    static bool ValidateThemePSFile(const CPSFile& file, CVeskoTheme& theme,
                                    std::vector<std::string>* diagnostics = nullptr);
    // The picture with the theme document's name and ".jpg", ".jpeg" or ".png" beside it; null when
    // none can be read.
    static QImage GetOverridePreview(const TFSSpec& themeFile);
    // The n-th theme folder; true when it exists (the user's is made when missing).
    static bool GetThemeDir(int32_t n, TFSSpec& folder);

    // Tests: the folders to search in place of the standard ones (empty restores those), and a
    // registry that forgets its list so that the next use searches again.
    static void SetThemeDirsForTesting(std::vector<std::string> folders);
    static void ResetThemes();
};
