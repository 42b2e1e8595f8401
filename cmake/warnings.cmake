# sweep_warnings: the warning set every target of ours links PRIVATE.
add_library(sweep_warnings INTERFACE)
target_compile_options(sweep_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
  -Wimplicit-fallthrough)
if(SWEEP_WERROR)
  target_compile_options(sweep_warnings INTERFACE -Werror)
endif()
