/*
 * Anchors paths at folderText while the object lives; destruction ends the anchor.
 */
#include "platform/PathAnchor.h"

#include "platform/posix/AnchoredOpen.h"

namespace tavelin {

PathAnchor::PathAnchor(std::string_view folderText) {
    posix::AnchorPathsAt(folderText);
}

PathAnchor::~PathAnchor() {
    posix::EndPathAnchor();
}

} // namespace tavelin
