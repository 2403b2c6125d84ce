# SPDX-License-Identifier: GPL-3.0-or-later
# The libFuzzer build (KELBRA_FUZZ=ON): configured with clang, e.g.
#   cmake -S . -B build-fuzz -G Ninja -DKELBRA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14
# Every source is instrumented for coverage and checked by ASan and UBSan; the
# fuzz targets link libFuzzer's driver. The loadable plug-in, the GUI, the Pd
# externals and the GoogleTest suites are left to the gcc builds.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KELBRA_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++-14")
endif()
if(KELBRA_SANITIZE)
  message(FATAL_ERROR "KELBRA_FUZZ brings its own sanitizers; leave KELBRA_SANITIZE empty")
endif()
set(KELBRA_WITH_GUI OFF)
set(KELBRA_WITH_PD OFF)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)
# The audio loops carry gcc's vectoriser hints, which clang does not know.
add_compile_options(-Wno-unknown-pragmas)

add_subdirectory(platform)
add_subdirectory(channel)
add_subdirectory(vst)
add_subdirectory(editor)
add_subdirectory(plugin)
add_subdirectory(tests/fuzz)
