/*
 * Keeps the run log compactly. Each line is an Entry: either an index into the stored texts, or a
 * file's index, kind and error code within one of the named file lists. render builds an entry's
 * text only when Line, Lines or the file needs it. Add and AddFileLine both go through
 * Storage::add, which appends the entry and, once WriteTo has handed over a file, also writes the
 * line. UseFileList must come before AddFileLine, whose entries always name the list used last.
 */
#include "run/RunLogLines.h"

#include "filelist/StringList.h"
#include "platform/FileReplacement.h"
#include "run/FileLines.h"
#include "run/PrintableText.h"
#include "run/RunTexts.h"

#include <limits>
#include <stdexcept>

namespace tavelin {

namespace {

// A line of text of its own, rather than one about a file.
constexpr std::uint8_t kTextLine = 0xFF;

// Holds no text. A file line is rebuilt from its list, so an entry stays a few integers however
// long the path is.
struct Entry {
    // The file's index, or the text line's index among the texts.
    std::uint32_t index;
    // Passed to AssignFileCaption for file lines; text lines carry 0.
    std::uint32_t errorCode;
    // kTextLine for a text line, otherwise a FileLineKind narrowed to a byte; render casts it
    // back.
    std::uint8_t kind;
    // Which of the run's lists the file is in.
    std::uint16_t list;
};

// One list the file lines name, with its last index as the lines show it.
struct NamedList {
    // Shared, so the list lives as long as lines name it, even after the run drops its own
    // reference.
    std::shared_ptr<const TStringList> files;
    // Count minus one as text, computed once in UseFileList; an empty list gives "-1".
    std::string lastIndex;
};

} // namespace

struct RunLogLines::Storage {
    // The only record of the lines' order: texts and lists are just what the entries point into.
    std::vector<Entry> entries;
    std::vector<std::string> texts;
    std::vector<NamedList> lists;
    std::unique_ptr<FileReplacement> file;
    // The text of the line being written to the file, its memory reused.
    std::string written;

    // Builds into the caller's string, so write can reuse one buffer. A file line is its caption,
    // the separator, then the file's name from the list made printable.
    void render(const Entry& entry, std::string& line) const {
        if (entry.kind == kTextLine) {
            line = texts[entry.index];
            return;
        }
        const NamedList& list = lists[entry.list];
        AssignFileCaption(line, entry.index, list.lastIndex, static_cast<FileLineKind>(entry.kind),
                          entry.errorCode);
        line.append(kLogSeparator);
        AppendPrintable(line, list.files->Strings(entry.index));
    }

    // A failed write is the file's to keep and to report when it is committed.
    void write(const Entry& entry) {
        render(entry, written);
        written.append("\r\n");
        static_cast<void>(file->Write(written));
    }

    void add(const Entry& entry) {
        entries.push_back(entry);
        // Before WriteTo there is no file; the entry is kept, and WriteTo writes it with the rest.
        if (file)
            write(entry);
    }
};

RunLogLines::RunLogLines() : m_storage(std::make_unique<Storage>()) {}
RunLogLines::~RunLogLines() = default;
RunLogLines::RunLogLines(RunLogLines&&) noexcept = default;
RunLogLines& RunLogLines::operator=(RunLogLines&&) noexcept = default;

// One assignment resets entries, texts, lists, the buffer and the file together; a file not taken
// back is destroyed here.
void RunLogLines::Clear() {
    *m_storage = Storage();
}

void RunLogLines::Add(std::string_view line) {
    // Uses >= so that the new text's index, size - 1 after the push, still fits the 32-bit field.
    if (m_storage->texts.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Run log too long");
    m_storage->texts.emplace_back(line);
    // The list field is 0 here and is never read for a text line.
    m_storage->add({static_cast<std::uint32_t>(m_storage->texts.size() - 1), 0, kTextLine, 0});
}

void RunLogLines::AddJoined(std::string_view first, std::string_view second) {
    std::string line;
    // sizeof counts the terminating NUL, so minus 1 is the separator's length, 3 for " - ".
    line.reserve(first.size() + sizeof(kLogSeparator) - 1 + second.size());
    line.append(first).append(kLogSeparator).append(second);
    Add(line);
}

void RunLogLines::UseFileList(std::shared_ptr<const TStringList> fileList) {
    // Uses > rather than >=: at 65535 lists one more is still accepted, and its index 65535 fits
    // the 16-bit list field.
    if (m_storage->lists.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::length_error("Too many file lists in one run log");
    // Computed in signed 64 bits, so an empty list gives -1 instead of wrapping to a huge unsigned
    // value.
    std::string lastIndex = std::to_string(static_cast<std::int64_t>(fileList->Count()) - 1);
    m_storage->lists.push_back({std::move(fileList), std::move(lastIndex)});
}

void RunLogLines::AddFileLine(std::size_t index, FileLineKind kind, std::uint32_t errorCode) {
    // The index is checked only against the list used last, the one the entry will name. With no
    // list yet, or an index past its end, this throws before anything is stored.
    if (m_storage->lists.empty() || index >= m_storage->lists.back().files->Count())
        throw std::out_of_range("No listed file for the log line");
    m_storage->add({static_cast<std::uint32_t>(index), errorCode, static_cast<std::uint8_t>(kind),
                    static_cast<std::uint16_t>(m_storage->lists.size() - 1)});
}

// Writes the lines so far, in order, before returning, so lines added later follow them. The move
// destroys any file given before.
void RunLogLines::WriteTo(std::unique_ptr<FileReplacement> file) {
    m_storage->file = std::move(file);
    for (const Entry& entry : m_storage->entries)
        m_storage->write(entry);
}

// Moving the file out leaves it null, so add stops writing from here on.
std::unique_ptr<FileReplacement> RunLogLines::TakeFile() noexcept {
    return std::move(m_storage->file);
}

void RunLogLines::Reserve(std::size_t lines) {
    m_storage->entries.reserve(lines);
}

std::size_t RunLogLines::Count() const noexcept {
    return m_storage->entries.size();
}

std::string RunLogLines::Line(std::size_t index) const {
    std::string line;
    // at() throws std::out_of_range for an index at or past Count.
    m_storage->render(m_storage->entries.at(index), line);
    return line;
}

std::vector<std::string> RunLogLines::Lines() const {
    // Sized up front; each line is then rendered in place into its own slot.
    std::vector<std::string> lines(m_storage->entries.size());
    for (std::size_t index = 0; index < lines.size(); ++index)
        m_storage->render(m_storage->entries[index], lines[index]);
    return lines;
}

} // namespace tavelin
