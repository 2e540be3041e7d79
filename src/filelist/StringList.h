#pragma once

#include "filelist/FolderTree.h"
#include "platform/FileIdentity.h"
#include "platform/FileTime.h"
#include "platform/ListedFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// The record attached to each listed entry when the listing is asked for it.
struct TCustomSearchRecObj {
    std::int64_t ListedSize = 0;
    FileTime ListedLastWrite;
    std::uint32_t ListedAttributes = 0;
    // Which file was listed, so that the run acts on no other.
    FileIdentity ListedIdentity;
};

// An ordered list of texts, each with an optional record that the list owns.
// Built for lists of millions of paths: entries are only ever appended, and
// an entry listed in a folder of the list's own FolderTree keeps only its
// name, its path text built when it is asked for.
class TStringList {
public:
    TStringList();
    ~TStringList();
    TStringList(TStringList&&) noexcept;
    TStringList& operator=(TStringList&&) noexcept;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    void Add(std::string_view text, const std::optional<TCustomSearchRecObj>& record = {});
    // An entry by its name in one of Folders().
    void Add(std::uint32_t folder, std::string_view name,
             const std::optional<TCustomSearchRecObj>& record = {});
    std::size_t Count() const noexcept;
    // The entry's text: its path, for an entry added in a folder.
    std::string Strings(std::size_t index) const;
    // Null when the entry has no record.
    const TCustomSearchRecObj* Objects(std::size_t index) const;
    // The entry opened as ListedFile::Open opens it: by its text, or by its
    // name in its folder, opened through the folder tree. Safe on any
    // thread once the list is built.
    SystemResult<ListedFile> OpenListed(std::size_t index, const FileIdentity& listed) const;

    // The folders the entries added by name lie in.
    FolderTree& Folders();
    const FolderTree& Folders() const;

private:
    struct Storage;
    // Defined by the implementation; kept behind a pointer so its layout can
    // change for memory without touching callers.
    std::unique_ptr<Storage> m_storage;
};

} // namespace tavelin
