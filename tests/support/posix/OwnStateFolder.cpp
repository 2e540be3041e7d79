#include "support/OwnStateFolder.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace tavelin::test {

struct OwnStateFolder::Setting {
    TempDir folder;
    ScopedEnvironment stateHome{"XDG_STATE_HOME", folder.path().string()};
};

OwnStateFolder::OwnStateFolder() : m_setting(std::make_unique<Setting>()) {}

OwnStateFolder::~OwnStateFolder() = default;

} // namespace tavelin::test
