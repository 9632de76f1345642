# natjoin_gzip(IN OUT) makes OUT, in the build, as IN gzipped the way
# Debian keeps manual pages and changelogs: at the most compression (-9)
# and with no name or time in the header (-n), so that two builds of one
# file give the same bytes.
#
# Run as a script (cmake -DGZIP=... -DIN=... -DOUT=... -P gzip.cmake), it
# does the work, writing beside OUT first so that a failure leaves no part
# of OUT.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${GZIP} -9nc INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.part COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${OUT}.part ${OUT})
  return()
endif()

include_guard(GLOBAL)
find_program(NATJOIN_GZIP gzip REQUIRED)
mark_as_advanced(NATJOIN_GZIP)
function(natjoin_gzip in out)
  get_filename_component(name ${out} NAME)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${NATJOIN_GZIP} -DIN=${in} -DOUT=${out} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${in} VERBATIM)
  add_custom_target(natjoin_gzip_${name} ALL DEPENDS ${out})
endfunction()
