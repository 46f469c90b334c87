# cmake -DBUILD_DIR=... -DPREFIX=... -P install.cmake: installs the program into PREFIX and checks
# what a Linux desktop finds there: the executable, a valid desktop entry that starts it with a
# package path and names an installed icon, claims no file type, and the icons at their sizes.
cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "install: ${message}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed:\n${output}")
endif()

set(program "${PREFIX}/bin/vandrelico")
if(NOT EXISTS "${program}")
  fail("no executable at ${program}")
endif()
file(SIZE "${program}" installed_size)
if(installed_size LESS 1000000)
  fail("${program} is ${installed_size} bytes: not the program")
endif()

set(entry "${PREFIX}/share/applications/vandrelico.desktop")
if(NOT EXISTS "${entry}")
  fail("no desktop entry at ${entry}")
endif()

# The freedesktop validator, where the system has it (Debian package desktop-file-utils):
# errors and warnings both fail.
find_program(VALIDATOR desktop-file-validate)
if(VALIDATOR)
  execute_process(COMMAND ${VALIDATOR} "${entry}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR output MATCHES "(error|warning):")
    fail("desktop-file-validate rejects the entry:\n${output}")
  endif()
  message(STATUS "desktop-file-validate: the entry is valid ${output}")
else()
  message(STATUS "desktop-file-validate not found: the entry is only read back")
endif()

# Read back: the keys of the [Desktop Entry] group.
file(STRINGS "${entry}" lines ENCODING UTF-8)
set(group "")
set(keys "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[(.*)\\]$")
    set(group "${CMAKE_MATCH_1}")
  elseif(group STREQUAL "Desktop Entry" AND line MATCHES "^([A-Za-z0-9-]+)=(.*)$")
    set("key_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    list(APPEND keys "${CMAKE_MATCH_1}")
  endif()
endforeach()
foreach(pair IN ITEMS "Type=Application" "Name=Vandrelico" "Comment=Vandrelico — gestor de memorias RC-5"
                      "Exec=vandrelico %f" "Icon=vandrelico" "Terminal=false")
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${pair}")
  if(NOT "${key_${CMAKE_MATCH_1}}" STREQUAL "${CMAKE_MATCH_2}")
    fail("the entry's ${CMAKE_MATCH_1} is \"${key_${CMAKE_MATCH_1}}\", not \"${CMAKE_MATCH_2}\"")
  endif()
endforeach()
if("MimeType" IN_LIST keys)
  fail("the entry claims file types (${key_MimeType}); a package is a folder")
endif()
# Exec names the installed executable (the prefix's bin is on the user's search path).
string(REGEX MATCH "^[^ ]+" exec_program "${key_Exec}")
if(NOT EXISTS "${PREFIX}/bin/${exec_program}")
  fail("Exec starts ${exec_program}, which is not installed in ${PREFIX}/bin")
endif()

# The icons in the hicolor theme, each a PNG of its size.
foreach(row IN ITEMS "32x32:32" "128x128:128" "128x128@2:256")
  string(REPLACE ":" ";" row "${row}")
  list(GET row 0 folder)
  list(GET row 1 pixels)
  set(icon "${PREFIX}/share/icons/hicolor/${folder}/apps/${key_Icon}.png")
  if(NOT EXISTS "${icon}")
    fail("no icon at ${icon}")
  endif()
  file(READ "${icon}" head LIMIT 24 HEX)
  math(EXPR expected "${pixels}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected}" 2 -1 expected)
  string(LENGTH "${expected}" n)
  while(n LESS 8)
    string(PREPEND expected "0")
    math(EXPR n "${n} + 1")
  endwhile()
  # PNG signature, the IHDR chunk, then width and height as 32-bit big-endian numbers.
  if(NOT head STREQUAL "89504e470d0a1a0a0000000d49484452${expected}${expected}")
    fail("${icon} is not a ${pixels} × ${pixels} PNG (${head})")
  endif()
endforeach()

message(STATUS "installed into ${PREFIX}: executable, desktop entry and icons")
