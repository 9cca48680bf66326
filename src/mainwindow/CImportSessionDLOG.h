#pragma once

#include "core/types/TCFString.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRecorder;
class CWindow;
class QObject;

// The import modes of a session.
constexpr int16_t kImportIntoRoot = 1;
constexpr int16_t kImportIntoFolder = 2;

// What the user chose to import.
struct tImportSessionInfo {
    int64_t sessionStart = 0;  // the session's first sector on the disc
    int16_t mode = kImportIntoRoot;
    bool jolietNames = false;  // the builder names for Joliet
    TCFString name;            // the session's volume name
};

// A session of a disc: where it starts, how long it is and the name of the volume in it.
struct tDiscSession {
    int32_t number = 0;
    int64_t start = 0;
    int64_t sectors = 0;
    TCFString volumeName;  // empty when it holds no ISO 9660 volume
};

// Lets the user choose a session of the disc in the current recorder, and whether its files go into the
// root of the disc or into a folder named after the session.
class CImportSessionDLOG : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "Dialogs";
    static constexpr const char* kWindow = "ImportSession";
    static constexpr THIViewID kSessionsID{uint32_t(platform::FourCharCode("ISes")), 0};
    static constexpr THIViewID kIntoRootID{uint32_t(platform::FourCharCode("IRoo")), 0};
    static constexpr THIViewID kIntoFolderID{uint32_t(platform::FourCharCode("IFol")), 0};
    static constexpr THIViewID kOKID{uint32_t(platform::FourCharCode("okBt")), 0};
    static constexpr int16_t kStrings = 8230;
    static constexpr int16_t kSessionLine = 3;
    static constexpr int16_t kNoSessions = 4;
    static constexpr int16_t kUnnamedSession = 5;

    // The closed sessions of the medium in the recorder, each with the name of its volume (read from its
    // descriptors; unnamed sessions are called after their number). Empty without a readable medium.
    static std::vector<tDiscSession> ListSessions(CRecorder& recorder);

    // Fills `info` (its mode and flag preset by the caller) with the chosen session; throws LException 1
    // on Cancel, and kErrNoRecorder or a message when there is nothing to import.
    static void GetSession(tImportSessionInfo& info, CWindow* parent = nullptr);
    static CImportSessionDLOG* GetCurrent() { return sCurrent; }

    CImportSessionDLOG();
    ~CImportSessionDLOG() override;
    void IImportSessionDLOG(const std::vector<tDiscSession>& sessions, int16_t mode);
    void AdjustButtons();

private:
    static inline CImportSessionDLOG* sCurrent = nullptr;
    // The context of the list's connection, which ends with the director.
    std::unique_ptr<QObject> fConnections;
};
