#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavelin {

// What a run is asked to do. The window's runs take its two switches and
// the defaults; the command-line program sets the rest.
struct RunChoices {
    bool compress = true;
    bool decompress = true;
    // Every file is decided, measured and estimated; none is changed.
    bool dryRun = false;
    // A file smaller than this is left as it is, and counted as skipped.
    std::int64_t minSize = 0;
    // A file whose compression would save less than one unit in eight is
    // left as it is, and counted as skipped.
    bool skipIncompressible = false;
    // Files and folders whose name matches one of these wildcards are not
    // listed, nor is anything below such a folder.
    std::vector<std::string> excludes;
    // The window's runs make a read-only file writable for its step even
    // when it needs no change, as they always have; the command-line program
    // touches only the files it changes.
    bool openUnchangedReadOnly = true;
};

} // namespace tavelin
