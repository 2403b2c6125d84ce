# SPDX-License-Identifier: GPL-3.0-or-later
# One include root per layer, so that a target sees only the layers it links.
# Every include is spelled "<layer>/<file>.h"; instead of the repository root,
# a layer's targets export <build>/layers/<layer>, a folder that holds only a
# link named <layer> to the layer's source folder. Including a layer the
# target does not link then fails to compile.
#
#   kelbra_layer_includes(<target> <layer> [PUBLIC|INTERFACE])
function(kelbra_layer_includes target layer)
  set(scope PUBLIC)
  if(ARGC GREATER 2)
    set(scope ${ARGV2})
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  if(NOT IS_SYMLINK ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
