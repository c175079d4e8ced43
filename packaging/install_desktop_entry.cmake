# Runs at install time: writes the desktop entry with the start command's full
# installed path in Exec, then installs it. The path is known only now (CPack
# installs under /usr, `cmake --install --prefix DIR` under DIR), and a full
# path starts the command also in desktop sessions whose PATH lacks the games
# folder.
#
# Expects: desktop_template, desktop_built (where the entry is written before it
# is installed), games_dir and applications_dir (both under the install prefix).

set(start_command "${CMAKE_INSTALL_PREFIX}/${games_dir}/mirvane-launcher")

# Exec is a command line of the desktop entry format: a literal '%' is written
# '%%', and a path with any character the format reserves is quoted, '"', '`',
# '$' and '\' escaped inside the quotes. The value is itself a string of the
# format, whose own escaping doubles every backslash.
string(REPLACE "%" "%%" desktop_exec "${start_command}")
if(NOT desktop_exec MATCHES "^[A-Za-z0-9_./+,:=@%-]+$")
  string(REPLACE "\\" "\\\\" desktop_exec "${desktop_exec}")
  string(REPLACE "\"" "\\\"" desktop_exec "${desktop_exec}")
  string(REPLACE "`" "\\`" desktop_exec "${desktop_exec}")
  string(REPLACE "$" "\\$" desktop_exec "${desktop_exec}")
  set(desktop_exec "\"${desktop_exec}\"")
  string(REPLACE "\\" "\\\\" desktop_exec "${desktop_exec}")
endif()

configure_file("${desktop_template}" "${desktop_built}" @ONLY)
file(INSTALL "${desktop_built}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${applications_dir}")
