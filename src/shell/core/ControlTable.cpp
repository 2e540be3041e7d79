/*
 * Lays out the main and help windows as fixed tables: each control's name, kind, start text,
 * position, tab order and flags, and each window's caption and client size. ControlNamed finds a
 * control by name with a linear search, so MainWindow and the shells reach controls through these
 * names.
 */
#include "shell/core/ControlTable.h"

#include "run/RunTexts.h"

#include <array>
#include <stdexcept>
#include <string>

namespace tavelin {

namespace {

using Kind = ControlKind;

// Entries follow declaration order, not tab order; omitted trailing fields take ControlEntry's
// defaults, so lPercentCompressed's -1, true, false, true leave it out of the tab order, unchecked
// and transparent, and pProgress's false makes tabbing pass over it.
const std::array<ControlEntry, 17> kMainControls = {{
    {"lPath", Kind::Label, "Path:", 8, 31, 26, 13},
    {"ePath", Kind::Edit, "C:\\*", 40, 27, 317, 21, 0},
    {"bGo", Kind::Button, kGoCaption, 279, 58, 78, 20, 1},
    {"lStatus", Kind::Label, kWaiting, 8, 8, 48, 13},
    {"lCompressFilesModified", Kind::Label, "Compress Files Modified More Than...", 8, 56, 180, 13},
    {"eDays", Kind::Edit, "90", 8, 75, 41, 21, 2},
    {"lDays", Kind::Label, "Days Ago", 55, 78, 46, 13},
    {"cDoDecompress", Kind::CheckBox, "Decompress files that were modified after specified date.",
     8, 120, 361, 17, 3, true, true},
    {"lRecommend1", Kind::Label, "It is strongly recommended that you defragment your drive after ",
     8, 160, 315, 13},
    {"lRecommend2", Kind::Label, "running this program...", 8, 173, 111, 13},
    {"bHelp", Kind::Button, "Help", 279, 81, 78, 20, 4},
    {"cDoDefrag", Kind::CheckBox, "Defragment After Running", 8, 137, 154, 17, 5, true, true},
    {"lWildCard", Kind::Label,
     "NOTE: You must include a wild card in the path such as C:\\* or C:\\*.*", 8, 188, 333, 13},
    {"cDoCompress", Kind::CheckBox, "Compress files that were modified before specified date.", 8,
     103, 349, 17, 6, true, true},
    {"bViewLog", Kind::Button, "View Log", 198, 58, 75, 20, 7},
    {"lPercentCompressed", Kind::Label, "Percent of Files Compressed: ?", 180, 138, 148, 13, -1,
     true, false, true},
    {"pProgress", Kind::ProgressBar, "", 8, 205, 349, 17, 8, false},
}};

const std::array<ControlEntry, 2> kHelpControls = {{
    // The memo's left border lies outside the client area, cut off by the frame.
    {"mHelp", Kind::Memo, "", -4, 0, 627, 305, 0, true, false, false, kHelpFontPixels},
    {"bClose", Kind::Button, "Close", 552, 311, 75, 20, 1},
}};

} // namespace

// Client sizes are in pixels at 96 per inch; pProgress's bottom edge lies at 205+17=222, inside
// the 230-pixel client height.
const WindowTable kMainWindow = {"fMain", "Quorvel - Tavelin v1.04", 362, 230, kMainControls};
const WindowTable kHelpWindow = {"fHelp", "Tavelin - Help", 631, 336, kHelpControls};

const ControlEntry& ControlNamed(const WindowTable& window, std::string_view name) {
    for (const ControlEntry& control : window.controls) {
        if (control.name == name)
            return control;
    }
    // A name not in the table, such as a misspelt one, throws std::out_of_range carrying the name.
    throw std::out_of_range("No control " + std::string(name));
}

} // namespace tavelin
