# The test "docs_reference": the reference the build's registry gives must be
# the one checked in under docs/reference, and every function must have a
# usage text, every class a description, every field a documentation line
# and every callback the sources in SOURCE call into script a line on the
# class or data block the call is made on (the tool
# exits with 2 otherwise, naming each one).
#    cmake -DTOOL=... -DREFERENCE=.../docs/reference -DSOURCE=.../src -DWORK_DIR=... -P checkReference.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${TOOL}" "${WORK_DIR}/reference" "${SOURCE}"
   WORKING_DIRECTORY "${WORK_DIR}"
   OUTPUT_VARIABLE output
   ERROR_VARIABLE errors
   RESULT_VARIABLE result)
if(NOT result EQUAL 0)
   message(FATAL_ERROR "makeReference exited with ${result}:\n${errors}")
endif()

file(GLOB_RECURSE made RELATIVE "${WORK_DIR}/reference" "${WORK_DIR}/reference/*")
file(GLOB_RECURSE kept RELATIVE "${REFERENCE}" "${REFERENCE}/*")
list(SORT made)
list(SORT kept)
set(stale "")
foreach(name IN LISTS made kept)
   if(NOT EXISTS "${REFERENCE}/${name}" OR NOT EXISTS "${WORK_DIR}/reference/${name}")
      list(APPEND stale "${name}")
      continue()
   endif()
   # Hashed in this process: a compare program per file costs minutes on a busy machine.
   file(SHA256 "${REFERENCE}/${name}" kept_hash)
   file(SHA256 "${WORK_DIR}/reference/${name}" made_hash)
   if(NOT kept_hash STREQUAL made_hash)
      list(APPEND stale "${name}")
   endif()
endforeach()
list(REMOVE_DUPLICATES stale)
if(stale)
   string(REPLACE ";" "\n   " stale "${stale}")
   message(FATAL_ERROR "docs/reference is not what the build's registry gives; run "
      "'bash tools/makeReference.sh' and commit the result. Files that differ:\n   ${stale}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
