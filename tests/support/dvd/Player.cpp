/*
 * Plays a disc from first play with libdvdnav, one block or event at a time, and notes the titles,
 * chapters and cells it reaches. Each function opens its own handle, loops over
 * dvdnav_get_next_block and closes the handle after the loop; a disc that does not open gives the
 * empty result. The loops have a step limit, so a disc that circles for ever still lets the test
 * end. Still frames and waits are skipped at once, because playback does not move on until they
 * are. Menu buttons are activated from the PCI of a navigation packet, which says how many buttons
 * the page has.
 */
#include "support/dvd/Player.h"

#include <dvdnav/dvdnav.h>

std::vector<int32_t> TitlesPlayed(const std::filesystem::path& disc, size_t count)
{
    std::vector<int32_t> titles;
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, disc.c_str()) != DVDNAV_STATUS_OK)
        return titles;
    uint8_t block[DVD_VIDEO_LB_LEN];
    for (int step = 0; step < 200000 && titles.size() < count; ++step) {
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK || event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_STILL_FRAME)
            dvdnav_still_skip(nav);
        else if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(nav);
        else if (event == DVDNAV_VTS_CHANGE || event == DVDNAV_CELL_CHANGE) {
            // A title is added only when it differs from the last one, so cells in titles 1, 1, 2,
            // 1 give 1, 2, 1.
            int32_t title = 0, part = 0;
            if (dvdnav_is_domain_vts(nav) &&
                dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK && title > 0 &&
                (titles.empty() || titles.back() != title))
                titles.push_back(title);
        }
    }
    dvdnav_close(nav);
    return titles;
}

int32_t TitleThroughMenu(const std::filesystem::path& disc, int32_t button)
{
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, disc.c_str()) != DVDNAV_STATUS_OK)
        return 0;
    bool pressed = false;
    int32_t title = 0, part = 0;
    uint8_t block[DVD_VIDEO_LB_LEN];
    for (int step = 0; step < 20000 && title == 0; ++step) {
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK || event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_STILL_FRAME)
            dvdnav_still_skip(nav);
        else if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(nav);
        else if (event == DVDNAV_NAV_PACKET && !pressed && dvdnav_is_domain_vmgm(nav)) {
            // Only a menu of the video manager is pressed here, whereas PlayFromFirstPlay takes
            // title set menus as well. A packet with fewer buttons than asked for leaves `pressed`
            // false, so a later packet gets another try.
            pci_t* pci = dvdnav_get_current_nav_pci(nav);
            pressed = pci && pci->hli.hl_gi.btn_ns >= button &&
                      dvdnav_button_select_and_activate(nav, pci, button) == DVDNAV_STATUS_OK;
        }
        // Asked only after the press, so a title that plays before the menu is not taken for the
        // button's target.
        if (pressed && dvdnav_is_domain_vts(nav))
            dvdnav_current_title_info(nav, &title, &part);
    }
    dvdnav_close(nav);
    return title;
}

PlayedTitle PlayFromFirstPlay(const std::filesystem::path& disc, int32_t button)
{
    PlayedTitle played;
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, disc.c_str()) != DVDNAV_STATUS_OK)
        return played;
    uint8_t block[DVD_VIDEO_LB_LEN];
    bool pressed = false;
    for (int step = 0; step < 200000; ++step) {
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK || event == DVDNAV_STOP)
            break;
        // Read after the block is fetched, since fetching it can move the player to another
        // domain.
        const bool inTitle = dvdnav_is_domain_vts(nav) != 0;
        if (played.title != 0 && !inTitle)
            break;  // the title ended
        if (event == DVDNAV_STILL_FRAME)
            dvdnav_still_skip(nav);
        else if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(nav);
        else if (event == DVDNAV_NAV_PACKET && !pressed && !inTitle &&
                 (dvdnav_is_domain_vmgm(nav) || dvdnav_is_domain_vtsm(nav))) {
            pci_t* pci = dvdnav_get_current_nav_pci(nav);
            pressed = pci && pci->hli.hl_gi.btn_ns >= button &&
                      dvdnav_button_select_and_activate(nav, pci, button) == DVDNAV_STATUS_OK;
        } else if (event == DVDNAV_CELL_CHANGE && inTitle) {
            int32_t title = 0, part = 0;
            dvdnav_current_title_info(nav, &title, &part);
            // Checked before the count goes up, so the next title's first cell is not added to
            // this one's.
            if (played.title != 0 && title != played.title)
                break;  // it plays on into the next title
            played.title = title;
            ++played.cells;
        } else if (event == DVDNAV_BLOCK_OK && inTitle && played.title != 0)
            ++played.blocks;
    }
    // Stays false when the disc goes straight into a title without a press.
    played.throughMenu = pressed;
    dvdnav_close(nav);
    return played;
}

ReachedChapter ChapterThroughMenus(const std::filesystem::path& disc, const std::vector<int32_t>& buttons)
{
    ReachedChapter reached;
    dvdnav_t* nav = nullptr;
    if (dvdnav_open(&nav, disc.c_str()) != DVDNAV_STATUS_OK)
        return reached;
    uint8_t block[DVD_VIDEO_LB_LEN];
    // Both the number of buttons pressed so far and the index of the next one.
    size_t pressed = 0;
    // A menu page can send many navigation packets, so this allows one press until the next cell
    // change. It starts true so that the first page can be pressed.
    bool newPage = true;
    for (int step = 0; step < 20000 && reached.title == 0; ++step) {
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK || event == DVDNAV_STOP)
            break;
        const bool inTitle = dvdnav_is_domain_vts(nav) != 0;
        if (event == DVDNAV_STILL_FRAME) {
            dvdnav_still_skip(nav);
        } else if (event == DVDNAV_WAIT) {
            dvdnav_wait_skip(nav);
        } else if (event == DVDNAV_CELL_CHANGE) {
            newPage = true;
            // A title entered before the last button is pressed is passed over; with no buttons
            // given, the first title entered counts.
            if (inTitle && pressed == buttons.size())
                dvdnav_current_title_info(nav, &reached.title, &reached.chapter);
        } else if (event == DVDNAV_NAV_PACKET && newPage && !inTitle && pressed < buttons.size()) {
            pci_t* pci = dvdnav_get_current_nav_pci(nav);
            // `newPage` stays true here, so a later packet of the same page that does have buttons
            // is still used.
            if (!pci || pci->hli.hl_gi.btn_ns == 0)
                continue;
            // Noted before the press, so a page with too few buttons is still listed. For buttons
            // 2 and 5, a second page of three buttons adds 3, then ends the run with title 0.
            reached.pageButtons.push_back(pci->hli.hl_gi.btn_ns);
            if (pci->hli.hl_gi.btn_ns < buttons[pressed] ||
                dvdnav_button_select_and_activate(nav, pci, buttons[pressed]) != DVDNAV_STATUS_OK)
                break;
            ++pressed;
            newPage = false;
        }
    }
    dvdnav_close(nav);
    return reached;
}
