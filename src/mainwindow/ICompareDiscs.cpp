/*
 * Keeps one process-wide pointer as given; nothing here creates or deletes the object.
 */
#include "mainwindow/ICompareDiscs.h"

namespace {

ICompareDiscs* sInstalled = nullptr;

}  // namespace

ICompareDiscs* ICompareDiscs::Installed()
{
    return sInstalled;
}

void ICompareDiscs::Install(ICompareDiscs* discs)
{
    sInstalled = discs;
}
