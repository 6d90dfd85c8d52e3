# The library as a host's loader sees it, the very file that a host loads: a 32-bit image, exactly the one
# export, imports of libraries that every Windows has (no compiler runtime), no debug sections, at most
# 5,000,000 bytes and less than 8 MiB of the host's address space once mapped; and its debug information
# beside it, in the file that its debug link names.
#
#   cmake -DDLL=<library> -DOBJDUMP=<objdump> -P DllShape.cmake
#
# Fails with a message for each rule that the library breaks.

foreach(required DLL OBJDUMP)
  if(NOT ${required})
    message(FATAL_ERROR "DllShape.cmake needs -D${required}=...")
  endif()
endforeach()

# System libraries of every Windows from 7 on. Anything else, a lib*.dll of the compiler above all, is a
# file that the host's machine may not have.
set(system_dlls
  advapi32.dll bcrypt.dll crypt32.dll gdi32.dll iphlpapi.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll
  secur32.dll shell32.dll shlwapi.dll user32.dll winmm.dll ws2_32.dll)
set(expected_export CreateKvDeviceEnum_0301)
set(size_limit 5000000)
set(image_limit 8388608)  # 8 MiB

set(problems "")
macro(problem text)
  string(APPEND problems "\n  - ${text}")
endmacro()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error RESULT_VARIABLE dump_rc)
if(NOT dump_rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${dump_error}")
endif()

# A 32-bit x86 image: the PE32 optional header, not PE32+.
if(NOT dump MATCHES "file format pei-i386" OR NOT dump MATCHES "Magic[\t ]+010b")
  string(REGEX MATCH "file format [^\n]*" format "${dump}")
  problem("not a 32-bit x86 image (${format})")
endif()

# Exports: every entry of the address table (named or by ordinal only), and the names.
string(REGEX MATCHALL "[0-9a-f]+ (Export|Forwarder) RVA" address_entries "${dump}")
list(LENGTH address_entries address_count)
set(names "")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" names_at)
if(names_at GREATER -1)
  string(SUBSTRING "${dump}" ${names_at} -1 names_part)
  string(REGEX MATCH "^[^\n]*\n(\t\\[ *[0-9]+\\] [^\n]*\n)*" names_part "${names_part}")
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]*" name_lines "${names_part}")
  foreach(line IN LISTS name_lines)
    string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
endif()
if(NOT address_count EQUAL 1 OR NOT names STREQUAL expected_export)
  problem("exports ${address_count} entries named '${names}'; exactly one, ${expected_export}, is wanted")
endif()

# Imports.
string(REGEX MATCHALL "DLL Name: [^\n]*" import_lines "${dump}")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  list(APPEND imports "${dll}")
  list(FIND system_dlls "${lower}" known)
  if(known EQUAL -1)
    problem("imports ${dll}, which is not a system library of every Windows")
  endif()
endforeach()
if(NOT imports)
  problem("imports nothing: the import table was not read")
endif()

# Size of the file and of the image once mapped (the loader reserves SizeOfImage bytes, debug sections
# included, and a 32-bit host has 2 GiB for everything).
file(SIZE ${DLL} file_size)
if(file_size GREATER size_limit)
  problem("${file_size} bytes, more than ${size_limit}")
endif()
string(REGEX MATCH "SizeOfImage[\t ]+([0-9a-fA-F]+)" image_line "${dump}")
if(NOT image_line)
  problem("no SizeOfImage in the optional header")
  set(image_size "?")
else()
  math(EXPR image_size "0x${CMAKE_MATCH_1}")
  if(NOT image_size LESS image_limit)
    problem("maps ${image_size} bytes (SizeOfImage), not less than ${image_limit}")
  endif()
endif()

# No debug sections in the image; they are in the file that its debug link names, beside it.
execute_process(COMMAND ${OBJDUMP} -h ${DLL} OUTPUT_VARIABLE sections)
string(REGEX MATCHALL " \\.debug_[a-z_]+ " debug_sections "${sections}")
if(debug_sections)
  string(REPLACE " " "" debug_sections "${debug_sections}")
  problem("carries debug sections: ${debug_sections}")
endif()
execute_process(COMMAND ${OBJDUMP} -s -j .gnu_debuglink ${DLL} OUTPUT_VARIABLE link_dump ERROR_QUIET)
# The link's contents as objdump shows them, rows of an address, up to four words in hex and two blanks
# before the text: the file name, zero-terminated, then a checksum.
string(REGEX MATCHALL "\n [0-9a-f]+ [0-9a-f]+( [0-9a-f]+)*  " link_rows "${link_dump}")
set(link_hex "")
foreach(row IN LISTS link_rows)
  string(REGEX REPLACE "^\n [0-9a-f]+ " "" row "${row}")
  string(REPLACE " " "" row "${row}")
  string(APPEND link_hex "${row}")
endforeach()
set(debug_file "")
string(LENGTH "${link_hex}" link_hex_length)
set(index 0)
while(index LESS link_hex_length)
  string(SUBSTRING "${link_hex}" ${index} 2 pair)
  if(pair STREQUAL "00")
    break()
  endif()
  math(EXPR code "0x${pair}")
  string(ASCII ${code} char)
  string(APPEND debug_file "${char}")
  math(EXPR index "${index} + 2")
endwhile()
get_filename_component(dll_folder ${DLL} DIRECTORY)
if(debug_file STREQUAL "")
  problem("names no file of debug information (no .gnu_debuglink)")
elseif(NOT EXISTS ${dll_folder}/${debug_file})
  problem("names ${debug_file} for its debug information, which is not beside it")
else()
  execute_process(COMMAND ${OBJDUMP} -h ${dll_folder}/${debug_file} OUTPUT_VARIABLE debug_sections_there)
  if(NOT debug_sections_there MATCHES " \\.debug_info ")
    problem("${debug_file} beside it holds no debug information")
  endif()
endif()

list(JOIN imports ", " import_text)
message(STATUS "${DLL}: exports '${names}', imports ${import_text}; ${file_size} bytes, maps ${image_size}, "
               "debug information in '${debug_file}'")
if(problems)
  message(FATAL_ERROR "${DLL} does not have the shape a host expects:${problems}")
endif()
