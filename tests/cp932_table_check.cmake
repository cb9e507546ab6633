# Runs the CP932 table generator (GENERATOR) into OUT and fails unless its output is the committed
# TABLE byte for byte.
execute_process(COMMAND ${GENERATOR} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed: ${status}")
endif()
file(SHA256 ${OUT} made)
file(SHA256 ${TABLE} committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "${TABLE} is not what glibc's converter answers now: run the cp932_table target")
endif()
