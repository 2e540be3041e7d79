#include "support/OwnStateFolder.h"

#include "support/TempDir.h"
#include "support/win32/ScopedVariable.h"

namespace tavelin::test {

struct OwnStateFolder::Setting {
    TempDir folder;
    // A normal run keeps them in %LOCALAPPDATA%\Tavelin, an elevated one in
    // %ProgramData%\Tavelin.
    ScopedVariable local{L"LOCALAPPDATA", folder.path().wstring()};
    ScopedVariable programData{L"ProgramData", folder.path().wstring()};
};

OwnStateFolder::OwnStateFolder() : m_setting(std::make_unique<Setting>()) {}

OwnStateFolder::~OwnStateFolder() = default;

} // namespace tavelin::test
