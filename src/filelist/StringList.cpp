#include "filelist/StringList.h"

#include "filelist/TextArena.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavelin {

namespace {

// Entries live in fixed-size blocks and texts in an arena, so that neither
// is ever copied as the list grows, no entry costs an allocation of its own
// and at most one partly filled block of each kind is unused.
constexpr std::size_t kEntriesPerBlock = 512;

// Whether an entry has a record, kept in its length's top bit: a flag of
// its own would take 8 bytes more per entry, with the record's alignment.
constexpr std::uint32_t kHasRecord = 0x8000'0000;
constexpr std::uint32_t kLongestText = kHasRecord - 1;

struct Entry {
    TCustomSearchRecObj record;
    const char* text = nullptr;
    std::uint32_t lengthAndRecord = 0;
    // The folder the text is a name in, or none: the text is whole.
    std::uint32_t folder = FolderTree::kNoFolder;

    std::string_view textView() const { return {text, lengthAndRecord & kLongestText}; }
    bool hasRecord() const { return (lengthAndRecord & kHasRecord) != 0; }
};

} // namespace

struct TStringList::Storage {
    std::vector<std::unique_ptr<Entry[]>> entryBlocks;
    std::size_t count = 0;
    TextArena texts;
    FolderTree folders;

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
    Add(FolderTree::kNoFolder, text, record);
}

void TStringList::Add(std::uint32_t folder, std::string_view name,
                      const std::optional<TCustomSearchRecObj>& record) {
    if (name.size() > kLongestText)
        throw std::length_error("List text too long");
    // A list moved from starts afresh when it is used again.
    if (!m_storage)
        m_storage = std::make_unique<Storage>();
    const char* stored = m_storage->texts.Store(name);
    Entry& entry = m_storage->append();
    entry.text = stored;
    entry.lengthAndRecord =
        static_cast<std::uint32_t>(name.size()) | (record.has_value() ? kHasRecord : 0);
    entry.folder = folder;
    entry.record = record.value_or(TCustomSearchRecObj{});
}

std::size_t TStringList::Count() const noexcept {
    return m_storage ? m_storage->count : 0;
}

std::string TStringList::Strings(std::size_t index) const {
    const Entry& entry = Storage::at(m_storage.get(), index);
    const std::string_view text = entry.textView();
    if (entry.folder == FolderTree::kNoFolder)
        return std::string(text);
    std::string path;
    m_storage->folders.AppendPath(entry.folder, path);
    AppendName(path, text);
    return path;
}

const TCustomSearchRecObj* TStringList::Objects(std::size_t index) const {
    const Entry& entry = Storage::at(m_storage.get(), index);
    return entry.hasRecord() ? &entry.record : nullptr;
}

SystemResult<ListedFile> TStringList::OpenListed(std::size_t index,
                                                 const FileIdentity& listed) const {
    const Entry& entry = Storage::at(m_storage.get(), index);
    const std::string_view text = entry.textView();
    if (entry.folder == FolderTree::kNoFolder)
        return ListedFile::Open(text, listed);
    const SystemResult<std::shared_ptr<const OpenedFolder>> folder =
        m_storage->folders.Open(entry.folder);
    if (!folder.Succeeded())
        return folder.Status();
    return ListedFile::Open(*folder.Value(), text, listed);
}

FolderTree& TStringList::Folders() {
    if (!m_storage)
        m_storage = std::make_unique<Storage>();
    return m_storage->folders;
}

const FolderTree& TStringList::Folders() const {
    static const FolderTree none;
    return m_storage ? m_storage->folders : none;
}

} // namespace tavelin
