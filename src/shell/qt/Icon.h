#pragma once

#include <QIcon>

namespace tavelin::qt {

// The program's icon: a 32 by 32 page squeezed by two arrows.
QIcon TavelinIcon();

} // namespace tavelin::qt
