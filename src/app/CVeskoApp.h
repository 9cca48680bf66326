#pragma once

#include "app/CZivaCommonApp.h"

#include "core/types/TFSSpec.h"

#include <string>
#include <vector>

class CVeskoDoc;

// The disc-burning product over the burn base: the first document, and the files it is given.
class CVeskoApp : public CZivaCommonApp {
public:
    CVeskoApp();
    ~CVeskoApp() override;

    void InitializeApp() override;
    void Exit() override;
    void MakePreferences() override;
    void FetchAppName() override;
    void SetUpFileParameters() override;

    // Makes the first (main) document unless there is one or one is being made.
    void CreateDocument() override;
    // Opens a file into the main document, making that first when there is none.
    void OpenDocument(const TFSSpec& spec) override;
    void DoOpenOrPrintDocEvent(const std::vector<TFSSpec>& files, bool print) override;

protected:
    // The class of the main document; a product makes its own kind.
    virtual CVeskoDoc* NewMainDocument();

    bool fDiscLabelBusy = false;
};
