# The Windows resources of the programs a player runs: the launcher's icon,
# rendered from its SVG (packaging/mirvane-launcher.svg) at the sizes Windows
# shows, version information from the project's version, and the manifest
# (packaging/windows/program.manifest.in). Included once from the top level;
# each program then calls mirvane_windows_resources.
if(NOT WIN32)
  function(mirvane_windows_resources)
  endfunction()
  return()
endif()

enable_language(RC)
find_program(MIRVANE_RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(MIRVANE_ICON ${CMAKE_BINARY_DIR}/resources/launcher.ico)
set(_icon_svg ${CMAKE_SOURCE_DIR}/packaging/mirvane-launcher.svg)
set(_icon_pictures)
set(_icon_commands)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${CMAKE_BINARY_DIR}/resources/icon-${size}.png)
  list(APPEND _icon_pictures ${png})
  list(APPEND _icon_commands COMMAND ${MIRVANE_RSVG_CONVERT} --width ${size} --height ${size}
                                     --output ${png} ${_icon_svg})
endforeach()
add_custom_command(OUTPUT ${MIRVANE_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
  ${_icon_commands}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/packaging/windows/make_ico.py ${MIRVANE_ICON} ${_icon_pictures}
  DEPENDS ${_icon_svg} ${CMAKE_SOURCE_DIR}/packaging/windows/make_ico.py
  VERBATIM)
add_custom_target(mirvane_icon DEPENDS ${MIRVANE_ICON})

# Gives `target` (a program named `target`.exe) the icon, its version
# information with `description`, and the manifest. VERSION n gives another
# version than the project's (the demo's next launcher).
function(mirvane_windows_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "VERSION" "")
  set(MIRVANE_RC_VERSION ${PROJECT_VERSION_MAJOR})
  if(arg_VERSION)
    set(MIRVANE_RC_VERSION ${arg_VERSION})
  endif()
  set(MIRVANE_RC_NAME ${target})
  set(MIRVANE_RC_DESCRIPTION ${description})
  set(MIRVANE_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${MIRVANE_RC_MANIFEST} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${MIRVANE_ICON};${MIRVANE_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} mirvane_icon)
endfunction()
