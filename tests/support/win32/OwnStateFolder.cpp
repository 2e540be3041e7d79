#include "support/OwnStateFolder.h"

namespace tavelin::test {

struct OwnStateFolder::Setting {};

OwnStateFolder::OwnStateFolder() = default;

OwnStateFolder::~OwnStateFolder() = default;

} // namespace tavelin::test
