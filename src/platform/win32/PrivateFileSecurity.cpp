/*
 * Builds a security descriptor whose access list grants full file access to the process's user,
 * the Administrators group and SYSTEM, and to no one else, with nothing inherited from the
 * containing folder. Its SECURITY_ATTRIBUTES can be passed to calls that create files.
 * RunsElevated separately tells whether the process holds an elevated token or runs as SYSTEM.
 */
#include "platform/win32/PrivateFileSecurity.h"

#include "platform/win32/OwnedHandle.h"

namespace tavelin::win32 {

namespace {

// Must be called right after the failing call, before any other call can replace the thread's last
// error.
SystemStatus LastError() {
    return SystemStatus::Failure(GetLastError());
}

// The process's token, for reading only; an invalid handle when it cannot be opened.
KernelHandle ProcessToken() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return KernelHandle();
    return KernelHandle(token);
}

// A copy of the token's user SID; empty when it cannot be read.
std::vector<BYTE> TokenUserSid(HANDLE token) {
    DWORD size = 0;
    // Called with no buffer only to learn the needed size; this call is expected to fail.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> information(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, information.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(sid);
    // The SID is copied out because it points into information, which is freed on return.
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    // Starts at the largest size any SID can have, then is trimmed to what was written.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

} // namespace

bool RunsElevated() {
    const KernelHandle token = ProcessToken();
    if (!token)
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0)
        return true;
    // A token that is not elevated still counts when its user is LocalSystem.
    std::vector<BYTE> user = TokenUserSid(token.get());
    return !user.empty() && IsWellKnownSid(user.data(), WinLocalSystemSid);
}

SystemResult<std::unique_ptr<PrivateFileSecurity>> PrivateFileSecurity::ForThisUser() {
    // Kept on the heap: m_attributes points at m_descriptor and the descriptor at m_acl's buffer,
    // so the object must not move.
    std::unique_ptr<PrivateFileSecurity> security(new PrivateFileSecurity);
    const KernelHandle token = ProcessToken();
    if (!token)
        return LastError();
    security->m_user = TokenUserSid(token.get());
    security->m_administrators = WellKnownSid(WinBuiltinAdministratorsSid);
    security->m_system = WellKnownSid(WinLocalSystemSid);
    if (security->m_user.empty() || security->m_administrators.empty() ||
        security->m_system.empty())
        return LastError();

    const std::vector<BYTE>* const granted[] = {&security->m_user, &security->m_administrators,
                                                &security->m_system};
    // Each entry's SID takes the place of its last field, SidStart.
    std::size_t aclSize = sizeof(ACL);
    for (const std::vector<BYTE>* sid : granted)
        aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid->size();
    security->m_acl.resize(aclSize);
    auto* acl = reinterpret_cast<ACL*>(security->m_acl.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(aclSize), ACL_REVISION))
        return LastError();
    for (const std::vector<BYTE>* sid : granted) {
        // Each entry copies its SID into the list, in the order user, Administrators, SYSTEM.
        if (!AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS,
                                 const_cast<BYTE*>(sid->data())))
            return LastError();
    }
    // Protected: the folder's inheritable entries are not added to the list.
    if (!InitializeSecurityDescriptor(&security->m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&security->m_descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&security->m_descriptor, SE_DACL_PROTECTED,
                                      SE_DACL_PROTECTED))
        return LastError();
    // Handles created with these attributes are not inherited by child processes.
    security->m_attributes = {sizeof(SECURITY_ATTRIBUTES), &security->m_descriptor, FALSE};
    return security;
}

} // namespace tavelin::win32
