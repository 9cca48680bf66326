#pragma once

#include "browser/ui/folders/CFolderSource.h"
#include "media/convert/probe/CMediaReader.h"

#include <map>
#include <optional>

// The TiVo recordings that the recorder's desktop software put in its folder (its preference
// "VideoDirectory", in the domain "com.tivo.desktop"): one list, the folder, whose items are the
// recordings directly in it, titled from the descriptions in their headers.
class CMBTiVoSource : public CFolderSource {
public:
    static constexpr const char* kPreferencesDomain = "com.tivo.desktop";
    static constexpr const char* kFolderPreference = "VideoDirectory";

    explicit CMBTiVoSource(const TFSSpec& folder);

    // The folder the desktop software names; invalid when it names none that exists.
    static TFSSpec GetTiVoFolder();
    static TIconRef GetSourceIconS();

    EMediaSourceApplication SourceType() const override { return kMediaSourceTiVo; }
    TIconRef GetSourceIcon() override { return GetSourceIconS(); }
    TCFString GetSourceName() override { return TCFString("TiVo"); }
    bool ItemHasThumbnail(Int64) override { return true; }
    uint32_t GetThumbnailCreatorKey() override { return kThumbnailKeyMovieFolders; }
    // The recording's title, else its file name.
    TCFString GetItemTitle(Int64 item) override;
    // The episode's title; empty when it has none.
    TCFString GetItemTitle2(Int64 item) override;
    TCFString GetTooltipForItem(Int64 item) override;
    void CheckForUpdate() override;
    // The recordings among the folder's files: no folders, programs, texts or other recorders' side files.
    void ReadAndFilterFolder(const TFSSpec& folder, bool descend, std::vector<TFSSpec>& out) override;

private:
    // The description in the recording's header, read once per reading of the folder; nothing when
    // the header has none or it does not parse.
    const std::optional<CMediaReaderContentDescription>& Description(Int64 item);

    std::map<int64_t, std::optional<CMediaReaderContentDescription>> fDescriptions;
};
