#pragma once

// Gives each kind of video disc item its editor window: the item information sheet for the kinds
// without one of their own. Safe to call more than once.
void InstallMediaAssetEditors();
