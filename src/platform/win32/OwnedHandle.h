#pragma once

#include <utility>
#include <windows.h>

namespace tavelin::win32 {

// Owns one system handle and closes it with Closer::close; a failed close is
// not reported.
template <typename Closer> class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : m_handle(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(OwnedHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }

    void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        if (m_handle != INVALID_HANDLE_VALUE)
            Closer::close(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

struct FindHandleCloser {
    static void close(HANDLE handle) noexcept { FindClose(handle); }
};

// An open directory search of FindFirstFileExW.
using FindHandle = OwnedHandle<FindHandleCloser>;

struct KernelHandleCloser {
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};

// An open file, process or thread: any handle that CloseHandle closes.
using KernelHandle = OwnedHandle<KernelHandleCloser>;

} // namespace tavelin::win32
