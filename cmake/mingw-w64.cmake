# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compiler (the
# posix thread variant, so std::thread and std::mutex work) against the
# Windows SDK that scripts/windows-sdk builds:
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Which SDK:
#   MIRVANE_SDK_PREFIX   (CMake variable or environment) an SDK folder, used as it is;
#   MIRVANE_SDK_VARIANT  (CMake variable or environment) "full" (the default: Qt with
#                        Gui and Widgets) or "core" (Qt Core and Network only); the
#                        folder is then the one scripts/windows-sdk built for its
#                        current recipe, under MIRVANE_SDK_CACHE when that is set.
# Configuring stops with the command to run when that SDK is not built yet.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIRVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIRVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRVANE_MINGW_TRIPLE}-windres)
set(MIRVANE_MINGW_SYSROOT /usr/${MIRVANE_MINGW_TRIPLE})

# CMake reads this file again for every check it compiles; the SDK is looked
# up once and handed on through the environment of this CMake process.
if(NOT MIRVANE_SDK_PREFIX AND DEFINED ENV{MIRVANE_SDK_PREFIX})
  set(MIRVANE_SDK_PREFIX "$ENV{MIRVANE_SDK_PREFIX}")
endif()
if(NOT MIRVANE_SDK_PREFIX)
  if(NOT MIRVANE_SDK_VARIANT)
    if(DEFINED ENV{MIRVANE_SDK_VARIANT})
      set(MIRVANE_SDK_VARIANT "$ENV{MIRVANE_SDK_VARIANT}")
    else()
      set(MIRVANE_SDK_VARIANT full)
    endif()
  endif()
  get_filename_component(_mirvane_sdk_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-sdk" ABSOLUTE)
  execute_process(
    COMMAND bash "${_mirvane_sdk_script}" --print-prefix "--${MIRVANE_SDK_VARIANT}"
    OUTPUT_VARIABLE MIRVANE_SDK_PREFIX
    ERROR_VARIABLE _mirvane_sdk_error
    RESULT_VARIABLE _mirvane_sdk_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _mirvane_sdk_result EQUAL 0)
    message(FATAL_ERROR "No Windows SDK (${MIRVANE_SDK_VARIANT}) for this recipe: ${_mirvane_sdk_error}"
                        "Build it with: scripts/windows-sdk --${MIRVANE_SDK_VARIANT}")
  endif()
endif()
set(MIRVANE_SDK_PREFIX "${MIRVANE_SDK_PREFIX}" CACHE PATH "The Windows SDK this build links" FORCE)
set(ENV{MIRVANE_SDK_PREFIX} "${MIRVANE_SDK_PREFIX}")
# Checks that CMake compiles in a project of their own see the same SDK.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRVANE_SDK_PREFIX)

# Libraries, headers and CMake packages come from the SDK and the compiler's
# own folder only, never from the Linux host; programs (host tools) from the host.
set(CMAKE_FIND_ROOT_PATH "${MIRVANE_SDK_PREFIX}" "${MIRVANE_MINGW_SYSROOT}")
set(CMAKE_PREFIX_PATH "${MIRVANE_SDK_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config files of the SDK (libsodium) and of the compiler's folder, none of the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${MIRVANE_SDK_PREFIX}/lib/pkgconfig:${MIRVANE_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Qt's code generators (moc, rcc, uic) are the host's Qt 6 of the same version.
set(QT_HOST_PATH /usr CACHE PATH "Host Qt 6 whose tools the cross build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "CMake packages of the host Qt 6")
