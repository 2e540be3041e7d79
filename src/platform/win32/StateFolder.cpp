/*
 * Finds, makes and vets the program's state folder. OpenStateFolder picks a base folder from the
 * environment by the run's kind and makes the folder when asked. It then opens the folder without
 * following reparse points and without share-delete. It refuses the folder unless it is a plain
 * folder whose owner and allow entries give writing only to SYSTEM, Administrators or the running
 * user. RunningKind decides the kind from the token's elevation and user, and OnlyTrustedMayWrite
 * is the descriptor check on its own.
 */
#include "platform/win32/StateFolder.h"

#include "platform/ProgramErrors.h"
#include "platform/win32/Utf16.h"

#include <aclapi.h>
#include <memory>
#include <sddl.h>
#include <vector>
#include <windows.h>

namespace tavelin::win32 {

namespace {

// Every right that changes the folder, what it holds or who may use it.
constexpr ACCESS_MASK kWritingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA |
                                       FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE |
                                       WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                                       MAXIMUM_ALLOWED;

// SYSTEM and Administrators, full control, on the folder and all it holds,
// nothing inherited from above.
constexpr wchar_t kElevatedFolderAccess[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Frees memory that the security calls allocate with LocalAlloc, used as a unique_ptr deleter.
struct LocalMemoryCloser {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalMemoryCloser>;

// Reads a variable into a buffer that grows as needed. When the value does not fit, the call
// answers the size it needs including the terminator; the buffer takes that size and the call is
// made again. A length below the buffer's size is the value's own length. A missing or empty
// variable gives an empty string.
std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return {};
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

// The running user's SID, in a buffer of its own.
std::vector<BYTE> tokenUser() {
    // The first call only asks for the size. An empty result on any failure leaves no user trusted
    // by isTrusted.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const KernelHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    // Copied out so that the SID outlives the token buffer.
    std::vector<BYTE> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

bool isTrusted(PSID sid, const std::vector<BYTE>& user) {
    return IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           (!user.empty() && EqualSid(sid, const_cast<BYTE*>(user.data())));
}

// Inherit-only entries do not apply to the folder itself, and only allow entries are counted, so a
// deny entry never makes a folder acceptable.
bool grantsWriting(const ACE_HEADER& header, ACCESS_MASK mask) {
    if (header.AceFlags & INHERIT_ONLY_ACE)
        return false;
    switch (header.AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        return (mask & kWritingRights) != 0;
    default:
        return false;
    }
}

// Reparse points are seen on the handle, and under Wine, which shows a host
// link's target through it, only by the path.
bool isPlainFolder(HANDLE folder, const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder, &information))
        return false;
    // Both views must show a directory that is not a reparse point. A failed query by path refuses
    // the folder too.
    const DWORD byPath = GetFileAttributesW(path.c_str());
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           byPath != INVALID_FILE_ATTRIBUTES && !(byPath & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool onlyTrustedMayWrite(HANDLE folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const LocalMemory held(descriptor);
    return OnlyTrustedMayWrite(descriptor);
}

// An elevated run's folder is made with the protected descriptor, while a user's folder gets the
// default access from its parent. A folder that already exists is accepted as it stands, keeping
// its own access list, and is judged after it is opened.
SystemStatus makeFolder(const std::wstring& path, StateFolderKind kind) {
    LocalMemory descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (kind == StateFolderKind::Elevated) {
        PSECURITY_DESCRIPTOR made = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kElevatedFolderAccess,
                                                                  SDDL_REVISION_1, &made, nullptr))
            return SystemStatus::Failure(GetLastError());
        descriptor.reset(made);
        attributes.lpSecurityDescriptor = made;
    }
    if (!CreateDirectoryW(path.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
        return SystemStatus::Failure(GetLastError());
    return {};
}

} // namespace

bool OnlyTrustedMayWrite(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL access = nullptr;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted))
        return false;
    const std::vector<BYTE> user = tokenUser();
    // The owner may always rewrite the access list; no list lets everyone in.
    if (owner == nullptr || !isTrusted(owner, user) || !present || access == nullptr)
        return false;
    // Any allow entry that gives a writing right to a SID other than SYSTEM, Administrators or the
    // running user refuses the folder. For example, an entry giving Users FILE_ADD_FILE refuses
    // it. A failed read of an entry refuses it too.
    for (DWORD index = 0; index < access->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(access, index, &entry))
            return false;
        // Both allow types begin with a header, a mask and the SID in the same layout, so one cast
        // reads either.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if (grantsWriting(allowed->Header, allowed->Mask) &&
            !isTrusted(const_cast<DWORD*>(&allowed->SidStart), user))
            return false;
    }
    return true;
}

// A token that cannot be opened counts as a user's run.
StateFolderKind RunningKind() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return StateFolderKind::User;
    const KernelHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated)
        return StateFolderKind::Elevated;
    std::vector<BYTE> user = tokenUser();
    if (!user.empty() && IsWellKnownSid(user.data(), WinLocalSystemSid))
        return StateFolderKind::Elevated;
    return StateFolderKind::User;
}

SystemResult<StateFolder> OpenStateFolder(StateFolderKind kind, StateFolderUse use) {
    // Without this variable there is no base folder, and the open fails with ERROR_PATH_NOT_FOUND.
    const std::wstring base =
        environmentValue(kind == StateFolderKind::Elevated ? L"ProgramData" : L"LOCALAPPDATA");
    if (base.empty())
        return SystemStatus::Failure(ERROR_PATH_NOT_FOUND);
    const std::wstring path = SystemPathText(base + L"\\Tavelin");
    if (use == StateFolderUse::CreateIfMissing)
        if (const SystemStatus made = makeFolder(path, kind); made.Failed())
            return made;
    // Without share-delete: the folder stays where it is checked while held.
    KernelHandle folder(
        CreateFileW(path.c_str(), READ_CONTROL | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder)
        return SystemStatus::Failure(GetLastError());
    // The checks read the held handle, so the folder judged is the same one that is returned, not
    // whatever the path names later.
    if (!isPlainFolder(folder.get(), path) || !onlyTrustedMayWrite(folder.get()))
        return SystemStatus::Failure(kErrorStateFolderRefused);
    return StateFolder{std::move(folder), path};
}

} // namespace tavelin::win32
