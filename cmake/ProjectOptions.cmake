# One warning list and one sanitizer switch for every target of the project.
add_library(tavelin_options INTERFACE)
target_compile_options(tavelin_options INTERFACE -Wall -Wextra -Wpedantic)
if(TAVELIN_WERROR)
  target_compile_options(tavelin_options INTERFACE -Werror)
endif()
if(TAVELIN_SANITIZE)
  target_compile_options(tavelin_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tavelin_options INTERFACE -fsanitize=address,undefined)
endif()
