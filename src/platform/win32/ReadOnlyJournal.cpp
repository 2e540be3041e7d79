#include "platform/win32/ReadOnlyJournal.h"

namespace tavelin::win32 {

// Until the journal is written, a clear is made unrecorded, as before.
SystemStatus RecordClearedReadOnly(const ClearedReadOnly&) {
    return {};
}

void ForgetClearedReadOnly(const FileIdentity&) {}

} // namespace tavelin::win32
