#pragma once

#include "run/FileLines.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

class FileReplacement;
class TStringList;

// The run log: its lines in order, appended one at a time. A line about a
// listed file is held as the file's number, what happened and the error
// code, and made into its text only when it is read or written, from the
// list the run keeps for it; so a log of a million files takes a few
// megabytes, not hundreds. The text is the same bytes the window showed for
// the file. Once given a file, the log writes each line's text to it as the
// line is added, so that the run's end does not wait for the whole text.
class RunLogLines {
public:
    RunLogLines();
    ~RunLogLines();
    RunLogLines(RunLogLines&&) noexcept;
    RunLogLines& operator=(RunLogLines&&) noexcept;

    // Drops every line, the lists the file lines came from, and the file
    // the lines went to, which is discarded unless it was taken back.
    void Clear();

    // From now on each line, the lines so far first, goes to the file as its
    // text ended by CR LF, as it is added.
    void WriteTo(std::unique_ptr<FileReplacement> file);
    // The file given to WriteTo, null when there is none; no line goes to it
    // any more.
    std::unique_ptr<FileReplacement> TakeFile() noexcept;

    // A line of its own text.
    void Add(std::string_view line);
    // The line first + " - " + second: what the caption and the status line show.
    void AddJoined(std::string_view first, std::string_view second);

    // The list whose files the file lines from now on name; kept, with the
    // lists used before it, while the lines are.
    void UseFileList(std::shared_ptr<const TStringList> fileList);
    // The line of the file with this index in the list used last; errorCode for an error.
    void AddFileLine(std::size_t index, FileLineKind kind, std::uint32_t errorCode = 0);
    void Reserve(std::size_t lines);

    std::size_t Count() const noexcept;
    bool Empty() const noexcept { return Count() == 0; }
    std::string Line(std::size_t index) const;
    std::vector<std::string> Lines() const;

private:
    struct Storage;
    std::unique_ptr<Storage> m_storage;
};

} // namespace tavelin
