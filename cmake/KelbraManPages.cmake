# SPDX-License-Identifier: GPL-3.0-or-later
# Manual pages: docs/man/NAME.SECTION.in, with the version filled in,
# compressed as Debian wants them (gzip -9n: no name, no time stamp) and
# installed into share/man/manSECTION.
find_program(KELBRA_GZIP gzip REQUIRED)

function(kelbra_man_page name section)
  set(page "${CMAKE_BINARY_DIR}/man/${name}.${section}")
  configure_file("${PROJECT_SOURCE_DIR}/docs/man/${name}.${section}.in" "${page}" @ONLY)
  # Configuring again (as a change to the page does) compresses it again.
  execute_process(COMMAND "${KELBRA_GZIP}" -9n -c "${page}" OUTPUT_FILE "${page}.gz" COMMAND_ERROR_IS_FATAL ANY)
  install(FILES "${page}.gz" DESTINATION "${KELBRA_MAN_INSTALL_DIR}/man${section}")
endfunction()
