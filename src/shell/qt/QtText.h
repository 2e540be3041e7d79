#pragma once

#include <QString>

#include <string_view>

namespace tavelin::qt {

// The program's texts are UTF-8 bytes; the window library holds them as QString.
inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tavelin::qt
