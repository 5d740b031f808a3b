# Runs one script test: the game program runs SCRIPT in a fresh WORK_DIR and
# the lines it prints after "--- test begins ---" (up to "--- test ends ---"
# when printed) must equal the lines of the script's ".expected" file. Files
# in a folder "<name>.files" next to the script are copied in first (and
# those of the scripts a "<name>.uses" file lists, one name a line, and the
# files of the bundled demo that a "<name>.demo" file lists, one path under
# demo/ a line, kept at that path). The program must exit with 0.
#    cmake -DPROGRAM=... -DSCRIPT=.../name.cs -DWORK_DIR=... [-DEMULATOR=...] [-DCOPY=...] [-DRUN_TIMEOUT=...]
#          [-DSCRIPT_PATH=dot|absolute] [-DNO_ERROR_LINES=ON] [-DFREE_PORT=ON] -P runScriptTest.cmake

get_filename_component(script_dir "${SCRIPT}" DIRECTORY)
get_filename_component(script_name "${SCRIPT}" NAME)
get_filename_component(test_name "${SCRIPT}" NAME_WE)
set(expected_file "${script_dir}/${test_name}.expected")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${SCRIPT}" DESTINATION "${WORK_DIR}")
if(IS_DIRECTORY "${script_dir}/${test_name}.files")
   file(COPY "${script_dir}/${test_name}.files/" DESTINATION "${WORK_DIR}")
endif()
# "<name>.uses" names another script whose files folder is copied in too.
if(EXISTS "${script_dir}/${test_name}.uses")
   file(STRINGS "${script_dir}/${test_name}.uses" used_tests)
   foreach(used ${used_tests})
      if(IS_DIRECTORY "${script_dir}/${used}.files")
         file(COPY "${script_dir}/${used}.files/" DESTINATION "${WORK_DIR}")
      endif()
   endforeach()
endif()
# "<name>.demo" names files of the bundled demo (demo/ of the source tree),
# copied in at the same path, so a test reads what the demo ships.
if(EXISTS "${script_dir}/${test_name}.demo")
   file(STRINGS "${script_dir}/${test_name}.demo" demo_files)
   foreach(demo_file ${demo_files})
      get_filename_component(demo_folder "${WORK_DIR}/${demo_file}" DIRECTORY)
      file(COPY "${script_dir}/../../demo/${demo_file}" DESTINATION "${demo_folder}")
   endforeach()
endif()

# COPY: "|"-separated folders copied in as well; one named with a trailing
# "/" gives its contents (the demo's, for a script that runs in it), any
# other the folder itself. Compiled scripts and pictures left there by a
# run are not copied.
if(COPY)
   string(REPLACE "|" ";" copied_dirs "${COPY}")
   foreach(copied ${copied_dirs})
      file(COPY "${copied}" DESTINATION "${WORK_DIR}"
           PATTERN "*.dso" EXCLUDE PATTERN "screenshots" EXCLUDE)
   endforeach()
endif()

# A runtime folder of the test's own: a program that makes a window takes the
# single-instance lock in it, and the user's shared lock may be held by any
# other windowed program (a test running beside this one, the demo, another
# clone's tests), which makes createCanvas fail and the script quit.
set(runtime_dir "${WORK_DIR}/run")
file(MAKE_DIRECTORY "${runtime_dir}")
file(CHMOD "${runtime_dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{XDG_RUNTIME_DIR} "${runtime_dir}")

# RUN_TIMEOUT: seconds the program may take (default 100).
set(run_timeout 100)
if(RUN_TIMEOUT)
   set(run_timeout ${RUN_TIMEOUT})
endif()

# EMULATOR: a "|"-separated command put before the program (Wine for the
# Windows build).
string(REPLACE "|" ";" emulator "${EMULATOR}")
# SCRIPT_PATH: how the command line names the script: "dot" as
# "./name.cs", "absolute" by its full path; by default its bare name.
set(script_argument "${script_name}")
if(SCRIPT_PATH STREQUAL "dot")
   set(script_argument "./${script_name}")
elseif(SCRIPT_PATH STREQUAL "absolute")
   set(script_argument "${WORK_DIR}/${script_name}")
endif()
# FREE_PORT: a UDP port the system has just found free is named after the
# script, so a script that listens takes no port another run may hold.
set(port_argument "")
if(FREE_PORT)
   execute_process(COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/freePort.py"
      OUTPUT_VARIABLE port_argument OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE port_result)
   if(NOT port_result EQUAL 0)
      message(FATAL_ERROR "No free UDP port: ${port_argument}")
   endif()
endif()
execute_process(COMMAND ${emulator} "${PROGRAM}" "${script_argument}" ${port_argument}
   WORKING_DIRECTORY "${WORK_DIR}"
   OUTPUT_VARIABLE output
   ERROR_VARIABLE errors
   RESULT_VARIABLE result
   TIMEOUT ${run_timeout})

string(REPLACE "\r" "" output "${output}")
string(FIND "${output}" "--- test begins ---\n" begin)
if(begin EQUAL -1)
   message(FATAL_ERROR "No begin marker in the output:\n${output}\n${errors}")
endif()
math(EXPR begin "${begin} + 20")
string(SUBSTRING "${output}" ${begin} -1 actual)
string(FIND "${actual}" "--- test ends ---\n" end)
if(NOT end EQUAL -1)
   string(SUBSTRING "${actual}" 0 ${end} actual)
endif()

file(READ "${expected_file}" expected)
string(REPLACE "\r" "" expected "${expected}")
if(NOT actual STREQUAL expected)
   file(WRITE "${WORK_DIR}/actual.txt" "${actual}")
   # The whole output: what went wrong before the begin marker (a window
   # that could not be made) shows only there.
   message(FATAL_ERROR "Output differs from ${expected_file}:\n--- expected\n${expected}--- actual\n${actual}--- (also in ${WORK_DIR}/actual.txt)\n--- whole output\n${output}\n${errors}")
endif()
if(NOT result EQUAL 0)
   message(FATAL_ERROR "The program exited with ${result}:\n${errors}")
endif()
# The sound library reports a device still open as it unloads: the run
# ended without stopping its sound driver.
if(errors MATCHES "device[s]? not closed")
   message(FATAL_ERROR "The run left a sound device open:\n${errors}")
endif()

# NO_ERROR_LINES: no line of the whole run (a program it started included)
# may read as an error: a missing function or object, a load that failed.
if(NO_ERROR_LINES)
   string(REGEX MATCHALL "[^\n]*([Uu]nable to|[Uu]nknown command|[Ff]ailed|[Ss]yntax error|[Cc]ould not|[Cc]annot|[Ii]nvalid|[Ee]rror|[Tt]oo many|[Ii]llegal)[^\n]*"
          error_lines "${output}\n${errors}")
   if(error_lines)
      string(REPLACE ";" "\n" error_lines "${error_lines}")
      message(FATAL_ERROR "The run printed error lines:\n${error_lines}\n--- whole output\n${output}\n${errors}")
   endif()
endif()

# PICTURES: "|"-separated pictures the script must have saved (paths in the
# work folder); each must be a PNG that is not one flat colour
# (tools/checkPicture.py). They are kept in PICTURE_DIR.
if(PICTURES)
   find_program(python_program python3)
   if(NOT python_program)
      message(FATAL_ERROR "python3 is needed to check the pictures ${PICTURES}.")
   endif()
   get_filename_component(tools_dir "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
   string(REPLACE "|" ";" pictures "${PICTURES}")
   foreach(picture ${pictures})
      execute_process(COMMAND "${python_program}" "${tools_dir}/checkPicture.py" "${WORK_DIR}/${picture}"
         RESULT_VARIABLE picture_result
         OUTPUT_VARIABLE picture_output
         ERROR_VARIABLE picture_output)
      if(NOT picture_result EQUAL 0)
         message(FATAL_ERROR "The picture ${picture} is missing or blank: ${picture_output}")
      endif()
      if(PICTURE_DIR)
         file(COPY "${WORK_DIR}/${picture}" DESTINATION "${PICTURE_DIR}")
      endif()
   endforeach()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
