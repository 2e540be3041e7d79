#pragma once

#include <memory>

namespace tavelin::test {

// While the object lives, a run keeps its records of the write permission it
// gives read-only files in a fresh folder of the test's own: they go to the
// user's state folder, which a test must neither fill nor depend on (user
// nobody has none on Linux; on Windows an elevated run's is shared by all).
// On Windows it holds for the test's own process only: Wine sets the
// variables that name the folder anew in every program it starts.
class OwnStateFolder {
public:
    OwnStateFolder();
    ~OwnStateFolder();
    OwnStateFolder(const OwnStateFolder&) = delete;
    OwnStateFolder& operator=(const OwnStateFolder&) = delete;

private:
    struct Setting;
    std::unique_ptr<Setting> m_setting;
};

} // namespace tavelin::test
