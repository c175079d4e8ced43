# The launcher's libraries are layers: each src/ folder is one static library
# that may use only the layers below it. The order, from the bottom up:
set(MIRVANE_LAYERS platform pck catalog descriptor signing settings frontend net engine update operations windows cli starter)

# The layers this build makes. MIRVANE_BUILD_WINDOW=OFF leaves out the window
# and what only it uses, for a Windows SDK without Qt Widgets. The start
# command copies the launcher into game folders on Linux; on Windows the
# launcher is installed into the game folder itself.
option(MIRVANE_BUILD_WINDOW "Build the launcher's window (needs Qt Widgets)" ON)
set(MIRVANE_BUILT_LAYERS ${MIRVANE_LAYERS})
if(NOT MIRVANE_BUILD_WINDOW)
  list(REMOVE_ITEM MIRVANE_BUILT_LAYERS windows starter)
endif()
if(WIN32)
  list(REMOVE_ITEM MIRVANE_BUILT_LAYERS starter)
endif()

# mirvane_layer(<layer> SOURCES <files...> [USES <layers below>] [LIBS <other libraries>])
#
# Defines the library mirvane_<layer> from the sources of the calling folder.
# Its include root holds this folder alone (as <layer>/), so a file can include
# only its own layer and the layers it uses: an include that goes up a layer
# does not build. Naming a layer that is not below this one stops the configure.
function(mirvane_layer layer)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES;LIBS" ${ARGN})
  list(FIND MIRVANE_LAYERS ${layer} rank)
  if(rank LESS 0)
    message(FATAL_ERROR "'${layer}' is not a layer; the layers are: ${MIRVANE_LAYERS}")
  endif()
  set(used_targets)
  foreach(used IN LISTS ARG_USES)
    list(FIND MIRVANE_LAYERS ${used} used_rank)
    if(used_rank LESS 0 OR NOT used_rank LESS rank)
      message(FATAL_ERROR "The layer '${layer}' may not use '${used}': a layer uses only the layers below it "
                          "(from the bottom up: ${MIRVANE_LAYERS})")
    endif()
    list(APPEND used_targets mirvane_${used})
  endforeach()

  add_library(mirvane_${layer} STATIC ${ARG_SOURCES})
  set(root ${CMAKE_BINARY_DIR}/layer-include/${layer})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${layer} SYMBOLIC)
  target_include_directories(mirvane_${layer} PUBLIC ${root})
  target_link_libraries(mirvane_${layer} PUBLIC ${used_targets} ${ARG_LIBS})
endfunction()
