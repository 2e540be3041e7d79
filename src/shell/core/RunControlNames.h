#pragma once

#include "run/RunWindow.h"

#include <array>
#include <string_view>
#include <utility>

namespace tavelin {

// The controls that the run locks and unlocks, each with its name in the main
// window's control table.
inline constexpr std::array<std::pair<RunControlId, std::string_view>, 8> kRunControlNames = {{
    {RunControlId::bViewLog, "bViewLog"},
    {RunControlId::bHelp, "bHelp"},
    {RunControlId::bGo, "bGo"},
    {RunControlId::cDoCompress, "cDoCompress"},
    {RunControlId::cDoDecompress, "cDoDecompress"},
    {RunControlId::cDoDefrag, "cDoDefrag"},
    {RunControlId::ePath, "ePath"},
    {RunControlId::eDays, "eDays"},
}};

// The name of the control in the main window's control table.
constexpr std::string_view RunControlName(RunControlId control) {
    for (const auto& [id, name] : kRunControlNames) {
        if (id == control)
            return name;
    }
    return {};
}

} // namespace tavelin
