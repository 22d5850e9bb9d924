# The libFuzzer build (clang only): every library instrumented for coverage, and a fuzz target of
# the pattern generators from arbitrary states. Configure with -DOCTASCOPE_FUZZ=ON and
# -DOCTASCOPE_SANITIZE=ON; `make fuzz` does it all.
option(OCTASCOPE_FUZZ "Build the libFuzzer target (clang)" OFF)
if(OCTASCOPE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_executable(fuzz_generators tests/fuzz/fuzz_generators.cpp)
  # The libraries are defined after this file is read; CMake resolves the name when it generates.
  target_link_libraries(fuzz_generators PRIVATE octascope_control)
  target_link_options(fuzz_generators PRIVATE -fsanitize=fuzzer)
endif()
