# Installs the desktop entry at install time, with Exec naming the program where
# this install puts it (the prefix, never DESTDIR), so the launcher starts it with
# no PATH. Set by the caller: ENTRY_TEMPLATE, APP_ID, STAGING.

set(exec "${CMAKE_INSTALL_PREFIX}/bin/Virirado")
if(exec MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the install prefix holds a line break or a tab: ${CMAKE_INSTALL_PREFIX}")
endif()
# A path with a character the launcher reads as its own is quoted, and inside the
# quotes ", `, $ and \ take a backslash; then every backslash of the value is
# doubled, as in any text of a desktop entry.
if(NOT exec MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" exec "${exec}")

file(READ "${ENTRY_TEMPLATE}" entry)
string(REPLACE "@VIRIRADO_EXEC@" "${exec}" entry "${entry}")
string(REPLACE "@VIRIRADO_APP_ID@" "${APP_ID}" entry "${entry}")

# One file per destination, so two installs at once never write the same one.
string(MD5 key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(staged "${STAGING}/entry-${key}/${APP_ID}.desktop")
file(WRITE "${staged}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${staged}")
