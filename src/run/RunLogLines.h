#pragma once

#include "run/FileLines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

class TStringList;

// The run log: its lines in order, appended one at a time. A line about a
// listed file is held as the file's number, what happened and the error
// code, and made into its text only when it is read or saved, from the list
// the run keeps for it; so a log of a million files takes a few megabytes,
// not hundreds. The text is the same bytes the window showed for the file.
class RunLogLines {
public:
    RunLogLines();
    ~RunLogLines();
    RunLogLines(RunLogLines&&) noexcept;
    RunLogLines& operator=(RunLogLines&&) noexcept;

    // Drops every line, and the lists the file lines came from.
    void Clear();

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

    // Calls write with each line's text in order; the text is valid during the call.
    void ForEachLine(const std::function<void(std::string_view)>& write) const;

private:
    struct Storage;
    std::unique_ptr<Storage> m_storage;
};

} // namespace tavelin
