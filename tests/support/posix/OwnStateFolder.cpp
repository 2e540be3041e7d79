#include "support/OwnStateFolder.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace tavelin::test {

struct OwnStateFolder::Setting {
    TempDir folder;
    // A user's run keeps them below XDG_STATE_HOME, root's in the folder named here.
    ScopedEnvironment stateHome{"XDG_STATE_HOME", folder.path().string()};
    ScopedEnvironment rootsFolder{"TAVELIN_STATE_FOLDER", (folder.path() / "tavelin").string()};
};

OwnStateFolder::OwnStateFolder() : m_setting(std::make_unique<Setting>()) {}

OwnStateFolder::~OwnStateFolder() = default;

} // namespace tavelin::test
