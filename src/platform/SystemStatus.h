#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace tavelin {

// The outcome of a platform call that can fail: success, or the code the
// system gave for the failure (an errno value on Linux, a Win32 error code on
// Windows, or one of the program's own codes). The code travels with the
// failure; nothing else needs to be read to learn it.
class [[nodiscard]] SystemStatus {
public:
    // Success.
    constexpr SystemStatus() noexcept = default;

    static constexpr SystemStatus Failure(std::uint32_t code) noexcept {
        return SystemStatus(code);
    }
    // An errno value of a failed call; 0 never stands for success here.
    static constexpr SystemStatus FromErrno(int code) noexcept {
        return SystemStatus(static_cast<std::uint32_t>(code));
    }

    constexpr bool Succeeded() const noexcept { return !m_failed; }
    constexpr bool Failed() const noexcept { return m_failed; }
    // The failure's code; 0 on success.
    constexpr std::uint32_t Code() const noexcept { return m_code; }

    friend constexpr bool operator==(SystemStatus, SystemStatus) = default;

private:
    constexpr explicit SystemStatus(std::uint32_t code) noexcept : m_code(code), m_failed(true) {}

    std::uint32_t m_code = 0;
    bool m_failed = false;
};

// A value, or the failure of the call that was to give it.
template <typename T> class [[nodiscard]] SystemResult {
public:
    SystemResult(T value) : m_value(std::move(value)) {}
    // Takes a failed status only.
    SystemResult(SystemStatus failure) noexcept : m_status(failure) {}

    bool Succeeded() const noexcept { return m_value.has_value(); }
    SystemStatus Status() const noexcept { return m_status; }

    // Only after success.
    T& Value() & noexcept { return *m_value; }
    const T& Value() const& noexcept { return *m_value; }
    T&& Value() && noexcept { return std::move(*m_value); }

private:
    std::optional<T> m_value;
    SystemStatus m_status;
};

} // namespace tavelin
