#pragma once

#include <QString>

#include <cstdint>

// The image names of a disc spread over several images. `part` is the numbering text with ^0 for the
// image's number and ^1 for their count, as "(^0 of ^1)".

// The path of image i + 2 of `count` from the path of image i + 1 (i from 0): the numbering of image
// i + 1 in the name becomes that of image i + 2; a name without it gets the new numbering before its
// extension. Only the file name changes, never its folder.
QString NextSpannedImageName(const QString& path, const QString& part, int32_t i, int32_t count);

// `path` when nothing is there, else the first free "name 2.ext", "name 3.ext"... beside it. A file
// that the user did not choose is never replaced.
QString FreeImagePath(const QString& path);
