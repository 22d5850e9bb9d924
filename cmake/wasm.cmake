# Debian's clang for wasm32-wasi, for the web page and its tests: whether it links a C++ reactor
# module here, and the flags every module of the project is compiled with.
#   OCTASCOPE_WASM_OK     the toolchain is complete (clang, lld, the C library, libc++, runtime)
#   octascope_wasm_cxx    the command that compiles and links a module
#   octascope_wasm_flags  compile and link flags of a module with exported functions, no imports
#   octascope_wasm_table_flags   those that export a module's function table, for a kernel's
#                         export to be put in
#   octascope_wasm_kernel_flags  those of a kernel: SIMD, no library, the memory of the module
#                         it serves imported, its one export called through that module's table
# Included by each folder that builds a module, as its results are variables of the folder.

find_program(OCTASCOPE_WASM_CXX NAMES clang++-14 DOC "clang++ that targets wasm32-wasi")
set(OCTASCOPE_WASM_TARGET wasm32-wasi CACHE STRING "clang target triple of the web build")

# A reactor (-mexec-model=reactor) is a library module: its _initialize runs the static
# constructors and there is no main. -O3 for the frame loop; sign extension, saturating
# float-to-int and bulk memory, which browsers had before SIMD, for the 16-bit arithmetic, the
# sine's truncation and the screen clears. No SIMD, so that a browser without it runs the page:
# the show runs no slower without it (100,000,000 frames in 812 ms against 806), and the one copy
# that gains from it, the picture scaled by area, is a kernel of its own (below). An inlining
# threshold above the 250 of clang's -O3, so that every generator inlines into its row's loop, as
# natively: one called out of line reads and writes the pen and its counters in linear memory on
# every turn (the show runs about 20 % faster for 8 KB of module). No loop unrolling: it made the
# module 8 KB larger for no measurable speed (the loops that matter are too large for it, and the
# engine compiles the module again anyway). No exceptions or RTTI, which nothing here uses.
# Nothing calls WASI, so the module has no imports and needs no glue. Warnings are errors as in
# the native build. The stack comes first in memory, so that running out of it traps rather than
# overwriting the module's data.
set(octascope_wasm_flags
    --target=${OCTASCOPE_WASM_TARGET} -mexec-model=reactor -std=c++20 -O3 -flto
    -mllvm -inline-threshold=800 -fno-unroll-loops
    -msign-ext -mnontrapping-fptoint -mbulk-memory -fno-exceptions -fno-rtti -DNDEBUG
    -Wall -Wextra -Werror
    -Wl,--strip-all -Wl,--gc-sections -Wl,-z,stack-size=65536 -Wl,--stack-first)
# The module's function table exported and growable, so that the script can put a kernel's export
# in it for the module to call.
set(octascope_wasm_table_flags -Wl,--export-table -Wl,--growable-table)

# A kernel: a module of plain functions with SIMD, no C library and no start, that works in the
# memory of the module it serves (imported as env.memory) on what that module hands it. It must
# keep nothing of its own there: cmake/wasm_kernel_check.cmake refuses one with data, or whose code
# touches a global (as a stack of its own would) or grows the memory. -O2, as fast as -O3 here and
# a third smaller.
set(octascope_wasm_kernel_flags
    --target=${OCTASCOPE_WASM_TARGET} -std=c++20 -O2 -msimd128 -msign-ext -mnontrapping-fptoint
    -mbulk-memory -fno-exceptions -fno-rtti -DNDEBUG -Wall -Wextra -Werror -nostdlib
    -Wl,--no-entry -Wl,--import-memory -Wl,--strip-all -Wl,--gc-sections -Wl,-z,stack-size=0)

# An optimising clang runs binaryen's wasm-opt on the module whenever it finds one in its own
# folder or on the PATH, and this clang passes it none of the module's features, so that the link
# fails. So it is run from its real folder, where there is no wasm-opt, with the system root it
# would have found from the folder it was found in, and a PATH of one folder that holds only the
# linker it looks for.
find_program(OCTASCOPE_WASM_LD NAMES wasm-ld-14 DOC "the wasm linker that clang++-14 runs")
find_program(OCTASCOPE_WASM_OBJDUMP NAMES llvm-objdump-14 llvm-objdump
             DOC "reads a kernel module for cmake/wasm_kernel_check.cmake")
if(OCTASCOPE_WASM_CXX AND OCTASCOPE_WASM_LD)
  file(REAL_PATH ${OCTASCOPE_WASM_CXX} wasm_cxx_real)
  cmake_path(GET OCTASCOPE_WASM_CXX PARENT_PATH wasm_cxx_dir)
  cmake_path(GET wasm_cxx_dir PARENT_PATH wasm_sysroot)
  set(wasm_tools ${CMAKE_BINARY_DIR}/wasm-tools)
  file(MAKE_DIRECTORY ${wasm_tools})
  cmake_path(GET OCTASCOPE_WASM_LD FILENAME wasm_ld_name)
  file(CREATE_LINK ${OCTASCOPE_WASM_LD} ${wasm_tools}/${wasm_ld_name} SYMBOLIC)
  # The real file is clang itself: told that it is to drive a C++ build.
  set(octascope_wasm_cxx ${CMAKE_COMMAND} -E env PATH=${wasm_tools} ${wasm_cxx_real}
                         --driver-mode=g++ --sysroot=${wasm_sysroot})
endif()

set(OCTASCOPE_WASM_OK FALSE)
if(octascope_wasm_cxx AND OCTASCOPE_WASM_OBJDUMP)
  set(probe_dir ${CMAKE_BINARY_DIR}/wasm-probe)
  file(WRITE ${probe_dir}/probe.cpp "#include <array>\n#include <cmath>\nextern \"C\" "
       "__attribute__((export_name(\"f\"))) double f(double x) { return std::sin(x); }\n")
  execute_process(
    COMMAND ${octascope_wasm_cxx} ${octascope_wasm_flags} ${probe_dir}/probe.cpp
            -o ${probe_dir}/probe.wasm
    RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_QUIET)
  if(probe_status EQUAL 0)
    set(OCTASCOPE_WASM_OK TRUE)
  endif()
endif()
if(NOT OCTASCOPE_WASM_OK AND CMAKE_CURRENT_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  message(STATUS "No clang++ linking for ${OCTASCOPE_WASM_TARGET}: no web page "
                 "(scripts/install-deps --tests installs the toolchain)")
endif()
