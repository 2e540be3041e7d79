# One warning list and one sanitizer switch for every target of the project.
add_library(tavelin_options INTERFACE)
target_compile_options(tavelin_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(TAVELIN_WERROR)
  target_compile_options(tavelin_options INTERFACE -Werror)
endif()
if(TAVELIN_SANITIZE AND TAVELIN_PLATFORM STREQUAL "win32")
  message(FATAL_ERROR "mingw-w64 has no address or undefined-behaviour sanitizer")
endif()
if(TAVELIN_SANITIZE)
  target_compile_options(tavelin_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tavelin_options INTERFACE -fsanitize=address,undefined)
endif()
if(TAVELIN_PLATFORM STREQUAL "win32")
  # FindExInfoBasic and FIND_FIRST_EX_LARGE_FETCH need Windows 7; windows.h's
  # min and max macros would hide std::min and std::max.
  target_compile_definitions(tavelin_options INTERFACE _WIN32_WINNT=0x0601 NOMINMAX
    WIN32_LEAN_AND_MEAN)
  # Each function and object in a section of its own, for the linker to drop
  # what the program never calls; paths of the build machine written as
  # relative ones, in the code (__FILE__) and in the debug information.
  target_compile_options(tavelin_options INTERFACE -ffunction-sections -fdata-sections
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=./ -ffile-prefix-map=${PROJECT_BINARY_DIR}/=./)
endif()
