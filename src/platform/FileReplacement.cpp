/*
 * Gathers a replacement file's bytes in a 64 KiB buffer and hands them to the system's target,
 * which the constructor creates and Commit puts in place after a last flush. The first failure,
 * kept in m_failure, ends all writing.
 */
#include "platform/FileReplacement.h"

namespace tavelin {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

} // namespace

FileReplacement::FileReplacement(std::string_view path, Naming naming) {
    SystemResult<TargetPointer> target = CreateTarget(path, naming);
    if (!target.Succeeded()) {
        m_failure = target.Status();
        return;
    }
    m_target = std::move(target).Value();
    m_buffer.reserve(kBufferBytes);
}

FileReplacement::~FileReplacement() = default;

SystemStatus FileReplacement::Write(std::string_view bytes) {
    if (m_failure.Failed())
        return m_failure;
    // Gathered bytes go out first so their order holds: with 60 KiB gathered, 10 KiB more flushes
    // the 60 before the 10 are kept.
    if (m_buffer.size() + bytes.size() > kBufferBytes) {
        if (const SystemStatus flushed = Flush(); flushed.Failed())
            return flushed;
    }
    // What would fill the buffer alone goes out as it is.
    if (bytes.size() >= kBufferBytes) {
        m_failure = WriteAll(*m_target, bytes);
        return m_failure;
    }
    m_buffer.append(bytes);
    return {};
}

SystemStatus FileReplacement::Commit() {
    if (m_failure.Failed())
        return m_failure;
    if (const SystemStatus flushed = Flush(); flushed.Failed())
        return flushed;
    m_failure = PutInPlace(*m_target);
    return m_failure;
}

SystemStatus FileReplacement::Flush() {
    m_failure = WriteAll(*m_target, m_buffer);
    m_buffer.clear();
    return m_failure;
}

} // namespace tavelin
