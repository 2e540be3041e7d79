/*
 * Writes byte strings to files through binary ofstreams, either truncating or appending. A failure
 * at open, write or close is reported as one std::system_error with io_error.
 */
#include "FileWriting.h"

#include <fstream>
#include <ios>
#include <system_error>

namespace tavelin::test {

namespace {

void writeAll(const std::filesystem::path& file, std::string_view bytes, std::ios::openmode mode) {
    std::ofstream stream(file, std::ios::binary | mode);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close flushes the stream, and failbit stays set from any earlier step, so one check covers
    // open, write and flush.
    stream.close();
    if (stream.fail())
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                "cannot write " + file.string());
}

} // namespace

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
    writeAll(file, bytes, std::ios::trunc);
}

void AppendToFile(const std::filesystem::path& file, std::string_view bytes) {
    writeAll(file, bytes, std::ios::app);
}

} // namespace tavelin::test
