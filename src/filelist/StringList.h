#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileTime.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
// Built for lists of millions of paths: entries are only ever appended.
class TStringList {
public:
    TStringList();
    ~TStringList();
    TStringList(TStringList&&) noexcept;
    TStringList& operator=(TStringList&&) noexcept;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    void Add(std::string_view text, const std::optional<TCustomSearchRecObj>& record = {});
    std::size_t Count() const noexcept;
    // Valid until the list is changed or destroyed.
    std::string_view Strings(std::size_t index) const;
    // Null when the entry has no record.
    const TCustomSearchRecObj* Objects(std::size_t index) const;

private:
    struct Storage;
    // Defined by the implementation; kept behind a pointer so its layout can
    // change for memory without touching callers.
    std::unique_ptr<Storage> m_storage;
};

} // namespace tavelin
