#include "authoring/menus/UDVDMenuBuild.h"

#include <algorithm>

namespace UDVDMenu {

namespace {

constexpr int kPageRegister = 2;
constexpr int kCategoryButtons = 3;

}  // namespace

void GoToPage(_NV_CMD& cmd, int32_t page)
{
    UDVDCmd::SetLink(cmd, UDVDCmd::kAssignValue, kPageRegister, page, UDVDCmd::kLinkPGCN, page, 0);
}

int32_t TitlePagePlan::Pages() const
{
    return titles <= 0 ? 0 : (titles + std::max(perPage, 1) - 1) / std::max(perPage, 1);
}

int32_t TitlePagePlan::TitlesOnPage(int32_t p) const
{
    const int32_t per = std::max(perPage, 1);
    return std::clamp(titles - p * per, 0, per);
}

int32_t TitlePagePlan::ButtonsOnPage(int32_t p) const
{
    return TitlesOnPage(p) + (smart ? kCategoryButtons : 0) + (p > 0 ? 1 : 0) + (p + 1 < Pages() ? 1 : 0);
}

int32_t TitlePagePlan::Cells() const
{
    return FirstCellOfPage(Pages()) - 1;
}

int32_t TitlePagePlan::FirstCellOfPage(int32_t p) const
{
    if (!rendered)
        return p + 1;
    int32_t cell = 1;
    for (int32_t q = 0; q < p; ++q)
        cell += ButtonsOnPage(q);
    return cell;
}

int32_t TitlePagePlan::ParentOfAsset(int32_t asset) const
{
    const int32_t per = std::max(perPage, 1);
    const int32_t page = asset / per;
    return rendered ? FirstCellOfPage(page) + asset % per : page + 1;
}

int32_t TitlePagePlan::ParentOfCategory(int32_t category) const
{
    return rendered ? TitlesOnPage(0) + 1 + category : 1;
}

}  // namespace UDVDMenu
