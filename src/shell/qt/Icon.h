#pragma once

#include <QIcon>

namespace tavelin {

// The program's icon: a 32 by 32 page squeezed by two arrows.
QIcon TavelinIcon();

} // namespace tavelin
