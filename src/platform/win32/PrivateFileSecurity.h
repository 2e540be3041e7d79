#pragma once

#include "platform/SystemStatus.h"

#include <memory>
#include <vector>
#include <windows.h>

namespace tavelin::win32 {

// Whether the process runs with an administrator's rights: an elevated token,
// or the system's own account (a scheduled task run as SYSTEM).
bool RunsElevated();

// A security descriptor for a new file that its creator, the Administrators
// and the system alone may open: its list of access is explicit and takes
// nothing from the folder, so a folder every user can read does not let them
// read it.
class PrivateFileSecurity {
public:
    // For the user of the process's token.
    static SystemResult<std::unique_ptr<PrivateFileSecurity>> ForThisUser();

    PrivateFileSecurity(const PrivateFileSecurity&) = delete;
    PrivateFileSecurity& operator=(const PrivateFileSecurity&) = delete;

    // For CreateFileW; valid while this object lives.
    SECURITY_ATTRIBUTES* Attributes() { return &m_attributes; }

private:
    PrivateFileSecurity() = default;

    std::vector<BYTE> m_user;
    std::vector<BYTE> m_administrators;
    std::vector<BYTE> m_system;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
};

} // namespace tavelin::win32
