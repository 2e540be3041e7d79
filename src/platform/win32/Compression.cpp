#include "platform/Compression.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/SystemError.h"
#include "platform/win32/CompressionCalls.h"
#include "platform/win32/Utf16.h"

#include <optional>
#include <string>
#include <windows.h>
#include <winioctl.h>

namespace tavelin {

namespace {

static_assert(FSCTL_SET_COMPRESSION == 0x9C040);

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw-w64's headers lack.
constexpr DWORD kDirectoryNotSupported = 336;

std::optional<USHORT> formatCode(CompressionState state) {
    switch (state) {
    case CompressionState::None:
        return COMPRESSION_FORMAT_NONE;
    case CompressionState::Default:
        return COMPRESSION_FORMAT_DEFAULT;
    case CompressionState::Lznt1:
        return COMPRESSION_FORMAT_LZNT1;
    }
    return std::nullopt;
}

// Closes the file through the same table that opened it.
class OpenedFile {
public:
    OpenedFile(const win32::CompressionCalls& calls, HANDLE handle) noexcept
        : m_calls(calls), m_handle(handle) {}
    ~OpenedFile() { m_calls.closeHandle(m_handle); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    HANDLE get() const noexcept { return m_handle; }

private:
    const win32::CompressionCalls& m_calls;
    HANDLE m_handle;
};

// 0, or the code of the call that failed. Each code is read right after its
// call, so that closing the file cannot replace it.
DWORD setCompression(std::string_view fileName, CompressionState state) {
    const win32::CompressionCalls calls = win32::g_compressionCalls;
    std::optional<USHORT> format = formatCode(state);
    if (!format)
        return ERROR_INVALID_PARAMETER;
    const std::optional<std::wstring> path = win32::SystemPathText(fileName);
    if (!path)
        return ERROR_INVALID_NAME;
    const HANDLE handle = calls.createFile(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return calls.getLastError();
    const OpenedFile file(calls, handle);
    DWORD bytesReturned = 0;
    if (!calls.deviceIoControl(file.get(), FSCTL_SET_COMPRESSION, &*format, sizeof *format, nullptr,
                               0, &bytesReturned, nullptr))
        return calls.getLastError();
    return 0;
}

} // namespace

void NtfsSetFileCompression(std::string_view fileName, CompressionState state) {
    if (IsExistingDirectory(fileName)) {
        // Callers report the last error, which must not be an older call's.
        SetLastSystemError(kDirectoryNotSupported);
        throw EJclInvalidArgument("NtfsSetFileCompression: Invalid argument <FileName>");
    }
    if (const DWORD code = setCompression(fileName, state)) {
        SetLastSystemError(code);
        throw EOSError(code);
    }
}

} // namespace tavelin
