#pragma once

#include "shell/core/EventHandler.h"

namespace tavelin::qt {

// A slot that runs the member function handler of target through RunEventHandler.
template <typename Target> auto Guarded(Target* target, void (Target::*handler)()) {
    return [target, handler] { RunEventHandler([target, handler] { (target->*handler)(); }); };
}

} // namespace tavelin::qt
