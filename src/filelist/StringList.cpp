#include "filelist/StringList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavelin {

namespace {

// Entries live in fixed-size blocks and texts in a character arena, so that
// neither is ever copied as the list grows, no entry costs an allocation of
// its own and at most one partly filled block of each kind is unused.
constexpr std::size_t kEntriesPerBlock = 512;
constexpr std::size_t kFirstTextBlockBytes = 4 * 1024;
constexpr std::size_t kLargestTextBlockBytes = 1024 * 1024;

struct Entry {
    TCustomSearchRecObj record;
    const char* text = nullptr;
    std::uint32_t length = 0;
    bool hasRecord = false;
};

} // namespace

struct TStringList::Storage {
    std::vector<std::unique_ptr<Entry[]>> entryBlocks;
    std::size_t count = 0;
    std::vector<std::unique_ptr<char[]>> textBlocks;
    char* textFree = nullptr;
    std::size_t textLeft = 0;
    std::size_t nextTextBlockBytes = kFirstTextBlockBytes;

    const char* store(std::string_view text) {
        if (text.empty())
            return nullptr;
        if (text.size() > textLeft) {
            const std::size_t bytes = std::max(nextTextBlockBytes, text.size());
            textBlocks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            textFree = textBlocks.back().get();
            textLeft = bytes;
            nextTextBlockBytes = std::min(nextTextBlockBytes * 2, kLargestTextBlockBytes);
        }
        char* stored = textFree;
        std::memcpy(stored, text.data(), text.size());
        textFree += text.size();
        textLeft -= text.size();
        return stored;
    }

    Entry& append() {
        if (count == entryBlocks.size() * kEntriesPerBlock)
            entryBlocks.push_back(std::make_unique<Entry[]>(kEntriesPerBlock));
        Entry& entry = entryBlocks.back()[count % kEntriesPerBlock];
        ++count;
        return entry;
    }

    static const Entry& at(const Storage* storage, std::size_t index) {
        if (!storage || index >= storage->count)
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        return storage->entryBlocks[index / kEntriesPerBlock][index % kEntriesPerBlock];
    }
};

TStringList::TStringList() : m_storage(std::make_unique<Storage>()) {}

TStringList::~TStringList() = default;
TStringList::TStringList(TStringList&&) noexcept = default;
TStringList& TStringList::operator=(TStringList&&) noexcept = default;

void TStringList::Add(std::string_view text, const std::optional<TCustomSearchRecObj>& record) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("List text too long");
    // A list moved from starts afresh when it is used again.
    if (!m_storage)
        m_storage = std::make_unique<Storage>();
    const char* stored = m_storage->store(text);
    Entry& entry = m_storage->append();
    entry.text = stored;
    entry.length = static_cast<std::uint32_t>(text.size());
    entry.hasRecord = record.has_value();
    entry.record = record.value_or(TCustomSearchRecObj{});
}

std::size_t TStringList::Count() const noexcept {
    return m_storage ? m_storage->count : 0;
}

std::string_view TStringList::Strings(std::size_t index) const {
    const Entry& entry = Storage::at(m_storage.get(), index);
    return {entry.text, entry.length};
}

const TCustomSearchRecObj* TStringList::Objects(std::size_t index) const {
    const Entry& entry = Storage::at(m_storage.get(), index);
    return entry.hasRecord ? &entry.record : nullptr;
}

} // namespace tavelin
