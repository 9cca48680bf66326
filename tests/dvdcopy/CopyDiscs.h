#pragma once

// The test discs that the copy tests share, so that each is made once; make-encoder-disc's are
// EncoderDisc(kind), from support/dvd/TestDisc.h.

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Two titles in two languages behind a menu, long enough to shrink.
inline TestDiscOptions TwoLanguages()
{
    TestDiscOptions options;
    options.languages = 2;
    options.titles = 2;
    options.menu = true;
    options.sizeMB = 30;
    return options;
}

// The same in two title sets: the first of busy pictures at a high bit rate, the second of simple
// ones at a low bit rate, which keeps most of its size at any coding index.
inline TestDiscOptions TwoUnequalTitleSets()
{
    TestDiscOptions options = TwoLanguages();
    options.titleSets = 2;
    return options;
}

// Two titles of eight seconds in two languages behind a menu: small, with every kind of file in use.
inline TestDiscOptions ShortMenuDisc()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 8;
    options.languages = 2;
    options.menu = true;
    return options;
}

// Two titles of six seconds in two languages: both main titles.
inline TestDiscOptions TwoShortTitles()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 6;
    options.languages = 2;
    return options;
}

// A main title of ten seconds and one of seven.
inline TestDiscOptions MainAndShortTitle()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 7;
    options.mainSeconds = 10;
    return options;
}
