#include "browser/ui/folders/CMediaBrowserMovieFolderSource.h"

#include "core/types/UFSSpec.h"

CMediaBrowserMovieFolderSource::CMediaBrowserMovieFolderSource()
    : CFolderSource(UFSSpec::GetMoviesFolder(false), kDepth)
{
}

TIconRef CMediaBrowserMovieFolderSource::GetSourceIconS()
{
    const TFSSpec movies = UFSSpec::GetMoviesFolder(false);
    TIconRef icon = movies.IsValid() && movies.Exists() ? TIconRef(movies) : TIconRef();
    // Where the desktop has no icon theme, the folder is drawn as folders are.
    return icon.IsNull() ? TIconRef(TCFString("MediaBrowserFolder.svg"), TCFString("icons")) : icon;
}

TCFString CMediaBrowserMovieFolderSource::GetSourceName()
{
    return GetRoot().IsValid() ? GetRoot().GetDisplayName() : TCFString();
}
