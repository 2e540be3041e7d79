#include "filelist/FolderTree.h"

#include "filelist/TextArena.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tavelin {

namespace {

constexpr std::size_t kFoldersPerBlock = 512;

// Folders held open to reach others from: enough for the folders the walk,
// its readers and the pass work in at a time, and for their parents, while
// a run stays far below the descriptors a process may hold.
constexpr std::size_t kHeldOpen = 64;

struct Folder {
    const char* name = nullptr;
    std::uint32_t length = 0;
    std::uint32_t parent = FolderTree::kNoFolder;
};

struct HeldFolder {
    std::uint32_t folder = FolderTree::kNoFolder;
    std::uint64_t lastUse = 0;
    std::shared_ptr<const OpenedFolder> opened;
};

} // namespace

struct FolderTree::Storage {
    // Guards the folders held open, and the blocks, which readers look up
    // on their threads while the walk adds folders.
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Folder[]>> blocks;
    std::size_t count = 0;
    TextArena names;
    mutable std::vector<HeldFolder> held;
    mutable std::uint64_t uses = 0;
    std::vector<Unsearched> unsearched;

    const Folder& at(std::uint32_t index) const {
        if (index >= count)
            throw std::out_of_range("Folder index out of bounds (" + std::to_string(index) + ")");
        return blocks[index / kFoldersPerBlock][index % kFoldersPerBlock];
    }

    std::uint32_t add(std::string_view name, std::uint32_t parent) {
        if (name.size() > std::numeric_limits<std::uint32_t>::max() || count >= kNoFolder)
            throw std::length_error("Folder list too long");
        const std::lock_guard lock(mutex);
        if (count == blocks.size() * kFoldersPerBlock)
            blocks.push_back(std::make_unique<Folder[]>(kFoldersPerBlock));
        blocks.back()[count % kFoldersPerBlock] =
            Folder{names.Store(name), static_cast<std::uint32_t>(name.size()), parent};
        return static_cast<std::uint32_t>(count++);
    }

    static std::string_view nameOf(const Folder& folder) { return {folder.name, folder.length}; }

    // Under the lock: the folder if it is held open, marked as just used.
    std::shared_ptr<const OpenedFolder> heldOpen(std::uint32_t folder) const {
        for (HeldFolder& candidate : held) {
            if (candidate.folder == folder) {
                candidate.lastUse = ++uses;
                return candidate.opened;
            }
        }
        return nullptr;
    }

    // Under the lock: holds the folder open, in place of its older opening
    // or else of the least used folder.
    void hold(std::uint32_t folder, std::shared_ptr<const OpenedFolder> opened) const {
        for (HeldFolder& candidate : held) {
            if (candidate.folder == folder) {
                candidate = {folder, ++uses, std::move(opened)};
                return;
            }
        }
        if (held.size() < kHeldOpen) {
            held.push_back({folder, ++uses, std::move(opened)});
            return;
        }
        HeldFolder& least = *std::min_element(
            held.begin(), held.end(),
            [](const HeldFolder& a, const HeldFolder& b) { return a.lastUse < b.lastUse; });
        least = {folder, ++uses, std::move(opened)};
    }
};

FolderTree::FolderTree() : m_storage(std::make_unique<Storage>()) {}
FolderTree::~FolderTree() = default;

std::uint32_t FolderTree::AddTop(std::string_view folderText) {
    return m_storage->add(folderText, kNoFolder);
}

std::uint32_t FolderTree::Add(std::uint32_t parent, std::string_view name) {
    m_storage->at(parent);
    return m_storage->add(name, parent);
}

std::size_t FolderTree::Count() const noexcept {
    return m_storage->count;
}

void FolderTree::AppendPath(std::uint32_t folder, std::string& text) const {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = folder; at != kNoFolder; at = m_storage->at(at).parent)
        chain.push_back(at);
    text.append(Storage::nameOf(m_storage->at(chain.back())));
    for (auto at = chain.rbegin() + 1; at != chain.rend(); ++at) {
        AppendName(text, Storage::nameOf(m_storage->at(*at)));
        text.push_back('\\');
    }
}

SystemResult<std::shared_ptr<const OpenedFolder>> FolderTree::Open(std::uint32_t folder) const {
    // The folder itself is always opened anew, as it is named now; the
    // folders above it up to the nearest one held open only if none is.
    struct Step {
        std::uint32_t folder;
        std::string_view name;
    };
    std::vector<Step> toOpen;
    std::shared_ptr<const OpenedFolder> opened;
    {
        const std::lock_guard lock(m_storage->mutex);
        for (std::uint32_t at = folder; at != kNoFolder && !opened; at = m_storage->at(at).parent) {
            if (at != folder)
                opened = m_storage->heldOpen(at);
            if (!opened)
                toOpen.push_back({at, Storage::nameOf(m_storage->at(at))});
        }
    }
    // Opened with the lock let go: with a cold cache an open waits for the
    // disk, and the other threads' opens go on meanwhile.
    for (auto step = toOpen.rbegin(); step != toOpen.rend(); ++step) {
        SystemResult<OpenedFolder> next =
            opened ? opened->OpenChild(step->name) : OpenedFolder::Open(step->name);
        if (!next.Succeeded())
            return next.Status();
        opened = std::make_shared<const OpenedFolder>(std::move(next).Value());
        const std::lock_guard lock(m_storage->mutex);
        m_storage->hold(step->folder, opened);
    }
    return opened;
}

void FolderTree::LetGoHeld() const noexcept {
    const std::lock_guard lock(m_storage->mutex);
    m_storage->held.clear();
}

void AppendName(std::string& text, std::string_view name) {
    for (std::size_t slash = name.find('\\'); slash != std::string_view::npos;
         slash = name.find('\\')) {
        text.append(name.substr(0, slash)).append("<U+005C>");
        name.remove_prefix(slash + 1);
    }
    text.append(name);
}

void FolderTree::NoteUnsearched(std::uint32_t folder, std::uint32_t code) {
    m_storage->unsearched.push_back({folder, code});
}

std::vector<FolderTree::Unsearched> FolderTree::UnsearchedFolders() const {
    std::vector<Unsearched> folders = m_storage->unsearched;
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Unsearched& a, const Unsearched& b) { return a.folder < b.folder; });
    folders.erase(
        std::unique(folders.begin(), folders.end(),
                    [](const Unsearched& a, const Unsearched& b) { return a.folder == b.folder; }),
        folders.end());
    return folders;
}

} // namespace tavelin
