/*
 * Builds the program's icon from an XPM image compiled in here.
 */
#include "shell/qt/Icon.h"

#include <QPixmap>

namespace tavelin::qt {

namespace {
#include "shell/resources/tavelin.xpm"
} // namespace

QIcon TavelinIcon() {
    return QIcon(QPixmap(tavelin_xpm));
}

} // namespace tavelin::qt
