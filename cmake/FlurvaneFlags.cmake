# Compiler settings shared by every target of the project.
#
# The simulation and the rasterizer must give the same bytes on every compiler
# and target, so nothing may fuse or reorder floating-point operations:
# no fast-math, no contraction into fused multiply-adds, and SSE2 arithmetic
# on 32-bit x86 instead of the x87 unit's extended precision.

add_library(flurvane_flags INTERFACE)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(flurvane_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -ffp-contract=off -fno-fast-math)
  # Emscripten calls its target x86, but WebAssembly's arithmetic is IEEE
  # already and SSE flags would ask it for SIMD.
  if(NOT EMSCRIPTEN AND (CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$"
     OR (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86")))
    target_compile_options(flurvane_flags INTERFACE -msse2 -mfpmath=sse)
  endif()
  if(FLURVANE_WERROR)
    target_compile_options(flurvane_flags INTERFACE -Werror)
  endif()
  if(FLURVANE_SANITIZE)
    target_compile_options(flurvane_flags INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(flurvane_flags INTERFACE -fsanitize=address,undefined)
  endif()
endif()
