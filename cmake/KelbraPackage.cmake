# SPDX-License-Identifier: GPL-3.0-or-later
# A Debian package of everything `cmake --install` puts in place, plus the
# files Debian wants in /usr/share/doc/kelbra:
#   cmake --build build --target package   (or: cd build && cpack)
if(KELBRA_USER_INSTALL)
  message(STATUS "kelbra: per-user install; the Debian package is only built without KELBRA_USER_INSTALL")
  return()
endif()
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kelbra")
set(CPACK_PACKAGE_VENDOR "tessel-works")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The Debian revision: the first packaging of this version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(KELBRA_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
# Debian's rules: a synopsis without an article, lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VST 2.4 plug-in that runs a live Pure Data patch as an insert effect")
set(CPACK_PACKAGE_DESCRIPTION
    "kelbra.so is a VST 2.4 effect for Linux hosts that hands a track to a
running Pure Data (Pd) patch and mixes the patch's result back in. The Pd
externals keltap~ and kelfeed~ are the other end of the link; the two sides
meet in shared memory and never wait for each other.

kelbra-host plays sound files or test signals through the plug-in without a
DAW and measures the round trip through Pd.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tessel-works <kelbra@tessel-works.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
# Depends: from dpkg-shlibdeps, for the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "puredata-core (>= 0.51)")

# /usr/share/doc/kelbra: the copyright in Debian's machine-readable format,
# the Debian changelog (compressed without name or time stamp), the README and NEWS.
set(_kelbra_debian_doc "${CMAKE_BINARY_DIR}/debian-files/usr/share/doc/kelbra")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright "${_kelbra_debian_doc}/copyright" COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in "${CMAKE_BINARY_DIR}/debian-changelog" @ONLY)
execute_process(COMMAND "${KELBRA_GZIP}" -9n -c "${CMAKE_BINARY_DIR}/debian-changelog"
                OUTPUT_FILE "${_kelbra_debian_doc}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/README.md "${_kelbra_debian_doc}/README.md" COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/NEWS "${_kelbra_debian_doc}/NEWS" COPYONLY)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_INSTALLED_DIRECTORIES "${CMAKE_BINARY_DIR}/debian-files;.")

# CPack has every package that holds an ELF shared object below /usr/lib
# call ldconfig on install and removal. Ours are plug-ins that hosts and Pd
# open by path, not libraries for the dynamic linker: the step after the
# package is made takes those two scripts out again.
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/KelbraDebNoLdconfig.cmake")
include(CPack)
