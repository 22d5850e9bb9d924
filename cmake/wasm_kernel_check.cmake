# Refuses a kernel module (cmake/wasm.cmake) that would keep anything of its own in the memory of
# the module it serves: data, which its instantiation would write there, or code that reads or
# writes a global, as a stack of its own would through the stack pointer, or grows the memory.
# With -DPLAIN=ON, refuses instead a module with any SIMD instruction, which a browser without
# WebAssembly SIMD would not load.
#   cmake -DOBJDUMP=llvm-objdump -DKERNEL=module.wasm [-DPLAIN=ON] -P wasm_kernel_check.cmake
if(PLAIN)
  execute_process(COMMAND ${OBJDUMP} -d ${KERNEL} OUTPUT_VARIABLE code RESULT_VARIABLE status)
  string(REGEX MATCH "[ \t](v128|[if](8x16|16x8|32x4|64x2))[.a-z_0-9]*" found "${code}")
  if(NOT status EQUAL 0 OR NOT code MATCHES "i32\\.add")
    message(FATAL_ERROR "${KERNEL}: ${OBJDUMP} cannot read it")
  elseif(found)
    message(FATAL_ERROR "${KERNEL}: SIMD in a module that must run without it:${found}")
  endif()
  return()
endif()
execute_process(COMMAND ${OBJDUMP} -h ${KERNEL} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${KERNEL}: ${OBJDUMP} cannot read it")
endif()
if(sections MATCHES "[ \t](DATA|DATACOUNT)[ \t]")
  message(FATAL_ERROR "${KERNEL}: the kernel has data of its own")
endif()
execute_process(COMMAND ${OBJDUMP} -d ${KERNEL} OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT code MATCHES "v128")
  message(FATAL_ERROR "${KERNEL}: no SIMD code to be read")
endif()
string(REGEX MATCH "[ \t](global\\.(get|set)|memory\\.grow)[ \t\n]" found "${code}")
if(found)
  message(FATAL_ERROR "${KERNEL}: the kernel's code uses${found}(a stack or a global of its own)")
endif()
