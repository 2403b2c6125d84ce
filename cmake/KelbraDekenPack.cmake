# SPDX-License-Identifier: GPL-3.0-or-later
# Script mode (cmake -P), run by the `deken` target: stages the files in
# STAGE/kelbra, zips that folder into DEK and writes DEK.sha256 and DEK.txt.
#   -DDEK=... -DSTAGE=... -DOBJECTS=<objects file> -DSTRIP=<strip or empty>
#   -DFILES=<paths separated by |> -DBUNDLE=<shared libraries separated by |>
#   -DPATCHELF=<patchelf>
string(REPLACE "|" ";" FILES "${FILES}")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/kelbra")
file(COPY ${FILES} DESTINATION "${STAGE}/kelbra")
file(GLOB binaries "${STAGE}/kelbra/*.pd_linux")
if(STRIP)
  # Pd needs only the dynamic symbols; the debugging information stays in the build.
  execute_process(COMMAND "${STRIP}" --strip-unneeded ${binaries} COMMAND_ERROR_IS_FATAL ANY)
endif()

# A Pd user's machine need not have the libraries that the externals link
# (zita-resampler for -adapt): they travel in the folder under their sonames,
# with their copyright files, and the externals look beside themselves first.
string(REPLACE "|" ";" BUNDLE "${BUNDLE}")
foreach(library IN LISTS BUNDLE)
  get_filename_component(soname "${library}" NAME)
  get_filename_component(real "${library}" REALPATH)
  file(COPY_FILE "${real}" "${STAGE}/kelbra/${soname}")
  string(REGEX REPLACE "\\.so.*$" "" base "${soname}")
  string(REGEX REPLACE "^lib" "" package "${base}")
  file(GLOB copyright "/usr/share/doc/lib${package}*/copyright")
  if(copyright)
    list(GET copyright 0 copyright)
    file(COPY_FILE "${copyright}" "${STAGE}/kelbra/${base}.copyright")
  endif()
endforeach()
if(BUNDLE)
  execute_process(COMMAND "${PATCHELF}" --set-rpath "$ORIGIN" ${binaries} COMMAND_ERROR_IS_FATAL ANY)
endif()

# One fixed time for every entry, so that the same files make the same archive.
file(REMOVE "${DEK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${DEK}" --format=zip "--mtime=2000-01-01 00:00:00 UTC" kelbra
                WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)

file(SHA256 "${DEK}" digest)
file(WRITE "${DEK}.sha256" "${digest}\n")
file(COPY_FILE "${OBJECTS}" "${DEK}.txt")
