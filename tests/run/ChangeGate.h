#pragma once

#include <condition_variable>
#include <mutex>

namespace tavelin::test {

// Holds each change of a file until the test lets a number of them go, and
// counts the changes that came to it. (A mutex and a condition, not a
// semaphore: mingw-w64's std::atomic waits can miss a wake-up.)
class ChangeGate {
public:
    // On a worker, before its change.
    void Pass() {
        std::unique_lock lock(m_mutex);
        ++m_started;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open > 0; });
        --m_open;
    }
    void WaitForChangesStarted(unsigned count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started >= count; });
    }
    // Whether that many changes have come to the gate, without waiting.
    bool ChangesStarted(unsigned count) {
        const std::lock_guard lock(m_mutex);
        return m_started >= count;
    }
    void Open(unsigned changes) {
        const std::lock_guard lock(m_mutex);
        m_open += changes;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_started = 0;
    unsigned m_open = 0;
};

} // namespace tavelin::test
