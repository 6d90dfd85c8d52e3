# The library as a host's loader sees it: a 32-bit image, exactly the one export, imports of libraries
# that every Windows has (no compiler runtime), and at most 5,000,000 bytes once stripped.
#
#   cmake -DDLL=<library> -DOBJDUMP=<objdump> -DSTRIP=<strip> -DWORK=<folder> -P DllShape.cmake
#
# Fails with a message for each rule that the library breaks.

foreach(required DLL OBJDUMP STRIP WORK)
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

# Size once stripped.
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${DLL} NAME_WE)
set(stripped ${WORK}/${name}.stripped.dll)
execute_process(COMMAND ${STRIP} -o ${stripped} ${DLL} ERROR_VARIABLE strip_error RESULT_VARIABLE strip_rc)
if(NOT strip_rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} ${DLL} failed: ${strip_error}")
endif()
file(SIZE ${stripped} stripped_size)
file(REMOVE ${stripped})
if(stripped_size GREATER size_limit)
  problem("${stripped_size} bytes once stripped, more than ${size_limit}")
endif()

list(JOIN imports ", " import_text)
message(STATUS "${DLL}: exports '${names}', imports ${import_text}; ${stripped_size} bytes stripped")
if(problems)
  message(FATAL_ERROR "${DLL} does not have the shape a host expects:${problems}")
endif()
