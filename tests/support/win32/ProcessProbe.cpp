#include "support/ProcessProbe.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <vector>
#include <windows.h>
#include <winternl.h>

namespace tavelin::test {

namespace {

// The system-wide handle table's layout (SystemExtendedHandleInformation),
// which GetProcessHandleCount would summarise but Wine does not count.
constexpr ULONG kExtendedHandleInformation = 64;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// One entry of the table, which begins with its count and a reserved word.
struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};
constexpr std::size_t kFirstEntryOffset = 2 * sizeof(ULONG_PTR);

using QuerySystemInformation = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

} // namespace

std::size_t OpenDescriptorCount() {
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    std::vector<std::uint64_t> buffer(1 << 16);
    for (;;) {
        const auto bytes = static_cast<ULONG>(buffer.size() * sizeof buffer[0]);
        ULONG needed = 0;
        const NTSTATUS status = query(kExtendedHandleInformation, buffer.data(), bytes, &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status < 0)
            throw std::system_error(static_cast<int>(status), std::system_category(),
                                    "NtQuerySystemInformation");
        break;
    }
    const auto* table = reinterpret_cast<const std::byte*>(buffer.data());
    ULONG_PTR entries = 0;
    std::memcpy(&entries, table, sizeof entries);
    const ULONG_PTR self = GetCurrentProcessId();
    std::size_t count = 0;
    for (ULONG_PTR i = 0; i < entries; ++i) {
        HandleEntry entry;
        std::memcpy(&entry, table + kFirstEntryOffset + i * sizeof entry, sizeof entry);
        count += entry.processId == self ? 1 : 0;
    }
    return count;
}

} // namespace tavelin::test
