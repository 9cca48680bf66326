/*
 * Callers number the items from 1, while the vector behind them counts from 0.
 */
#include "PictureList.h"

#include <filesystem>

void PictureList::Add(const std::string& file)
{
    Item item;
    item.source = TFSSpec::FromPOSIXPath(file);
    item.preview = QImage(QString::fromStdString(file));
    item.lines[0] = TCFString(std::filesystem::path(file).stem().string());
    items.push_back(std::move(item));
}

TCFString PictureList::GetAssetDescription(int32_t item, int32_t n) const
{
    // Captions are numbered 1 to 3; any other number gives an empty string before the item is
    // looked up.
    return n >= 1 && n <= 3 ? At(item).lines[n - 1] : TCFString();
}

bool PictureList::AppendMovieFile(const TFSSpec& file)
{
    if (!file.Exists())
        return false;
    Item item;
    item.source = file;
    items.push_back(std::move(item));
    return true;
}
