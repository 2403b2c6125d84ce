# SPDX-License-Identifier: GPL-3.0-or-later
# The deken package: what Pd's own package manager (Help > Find externals)
# downloads and unpacks. deken's conventions:
#   LIBRARY[vVERSION](OS-CPU-FLOATSIZE).dek   a zip holding one folder, LIBRARY/
#   ....dek.sha256                            the archive's SHA-256, in hex
#   ....dek.txt                               one line per class: name, tab, description
# Made by `cmake --build build --target deken`, beside the build's other outputs.
# Included from externals/ once both classes' targets exist.

# deken's CPU names (Debian's for the common ones); Pd's float is 32 bits.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _kelbra_cpu)
if(_kelbra_cpu MATCHES "^(x86_64|amd64)$")
  set(KELBRA_DEKEN_CPU amd64)
elseif(_kelbra_cpu MATCHES "^i[3-6]86$")
  set(KELBRA_DEKEN_CPU i386)
elseif(_kelbra_cpu MATCHES "^(aarch64|arm64)$")
  set(KELBRA_DEKEN_CPU arm64)
elseif(_kelbra_cpu MATCHES "^armv([6-7])")
  set(KELBRA_DEKEN_CPU "armv${CMAKE_MATCH_1}")
else()
  set(KELBRA_DEKEN_CPU "${_kelbra_cpu}")
endif()
set(KELBRA_DEKEN_FILE
    "${CMAKE_BINARY_DIR}/kelbra[v${PROJECT_VERSION}](${CMAKE_SYSTEM_NAME}-${KELBRA_DEKEN_CPU}-32).dek")

# Shared libraries the externals need that Pd does not bring: packed beside them.
find_program(KELBRA_PATCHELF patchelf REQUIRED)
get_filename_component(_kelbra_zita_dir "${ZITA_RESAMPLER_LIBRARY}" DIRECTORY)
file(GLOB _kelbra_deken_bundle "${_kelbra_zita_dir}/libzita-resampler.so.[0-9]")

set(_kelbra_deken_objects "${CMAKE_BINARY_DIR}/deken-objects.txt")
file(WRITE "${_kelbra_deken_objects}" "keltap~\t${KELTAP_SUMMARY}\nkelfeed~\t${KELFEED_SUMMARY}\n")

add_custom_command(
  OUTPUT "${KELBRA_DEKEN_FILE}" "${KELBRA_DEKEN_FILE}.sha256" "${KELBRA_DEKEN_FILE}.txt"
  COMMAND ${CMAKE_COMMAND}
          "-DDEK=${KELBRA_DEKEN_FILE}"
          "-DSTAGE=${CMAKE_BINARY_DIR}/deken-stage"
          "-DOBJECTS=${_kelbra_deken_objects}"
          "-DSTRIP=${CMAKE_STRIP}"
          "-DPATCHELF=${KELBRA_PATCHELF}"
          "-DBUNDLE=${_kelbra_deken_bundle}"
          "-DFILES=$<TARGET_FILE:keltap_tilde>|$<TARGET_FILE:kelfeed_tilde>|${KELBRA_PD_DIR}/keltap~-help.pd|${KELBRA_PD_DIR}/kelfeed~-help.pd|${KELBRA_PD_DIR}/kelbra-demo.pd|${PROJECT_SOURCE_DIR}/README.md|${PROJECT_SOURCE_DIR}/LICENSE"
          -P "${PROJECT_SOURCE_DIR}/cmake/KelbraDekenPack.cmake"
  DEPENDS keltap_tilde kelfeed_tilde
          "${KELBRA_PD_DIR}/keltap~-help.pd" "${KELBRA_PD_DIR}/kelfeed~-help.pd" "${KELBRA_PD_DIR}/kelbra-demo.pd"
          "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" "${_kelbra_deken_objects}"
          "${PROJECT_SOURCE_DIR}/cmake/KelbraDekenPack.cmake"
  COMMENT "Packing ${KELBRA_DEKEN_FILE}"
  VERBATIM)
add_custom_target(deken DEPENDS "${KELBRA_DEKEN_FILE}")
