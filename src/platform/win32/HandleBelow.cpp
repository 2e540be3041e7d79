/*
 * Opens entries relative to a folder handle and checks where they lead. OpenBelow passes
 * NtCreateFile one name and the folder handle, without following reparse points. FinalPath and
 * LiesBelow let a caller test whether an opened entry still resolves inside a folder's final path.
 * SameFile compares the volume serial and file index of two handles.
 */
#include "platform/win32/HandleBelow.h"

#include <winternl.h>

namespace tavelin::win32 {

namespace {

constexpr ULONG kOpenReparsePoint = 0x00200000;    // FILE_OPEN_REPARSE_POINT
constexpr ULONG kOpenForBackupIntent = 0x00004000; // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG kSynchronousIo = 0x00000020;       // FILE_SYNCHRONOUS_IO_NONALERT

} // namespace

SystemResult<KernelHandle> OpenBelow(HANDLE folder, std::wstring_view name, ACCESS_MASK access,
                                     ULONG kind) {
    // One component, never "." or "..": anything else is not an entry of
    // this folder.
    if (name == L"." || name == L".." || name.find_first_of(L"\\/") != std::wstring_view::npos ||
        name.size() * sizeof(wchar_t) > 0xFFFE)
        return SystemStatus::Failure(ERROR_FILE_NOT_FOUND);
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.data());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    // FILE_SYNCHRONOUS_IO_NONALERT needs SYNCHRONIZE in the access, so it is always added.
    const NTSTATUS status =
        NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                     kind | kOpenReparsePoint | kOpenForBackupIntent | kSynchronousIo, nullptr, 0);
    // Only negative NTSTATUS values are errors.
    if (status < 0)
        return SystemStatus::Failure(RtlNtStatusToDosError(status));
    return KernelHandle(opened);
}

std::wstring FinalPath(HANDLE entry) {
    std::wstring path(MAX_PATH, L'\0');
    // A short buffer gets back the needed size with its terminator, so the retry fits.
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(entry, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

bool LiesBelow(std::wstring_view finalPath, std::wstring_view bound) {
    if (bound.empty())
        return true;
    if (finalPath.empty())
        return false;
    // With bound \\?\C:\a, \\?\C:\ab fails and \\?\C:\a\b passes. A bound ending in a backslash
    // needs only a longer path, and the folder itself never counts.
    if (!bound.ends_with(L'\\')) {
        if (finalPath.size() <= bound.size() || finalPath[bound.size()] != L'\\')
            return false;
    } else if (finalPath.size() <= bound.size()) {
        return false;
    }
    return CompareStringOrdinal(finalPath.data(), static_cast<int>(bound.size()), bound.data(),
                                static_cast<int>(bound.size()), TRUE) == CSTR_EQUAL;
}

bool SameFile(HANDLE reopened, HANDLE original) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return GetFileInformationByHandle(reopened, &a) && GetFileInformationByHandle(original, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace tavelin::win32
