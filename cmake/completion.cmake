# cmake -DPROGRAM=nolt -DSHELL=bash -DOUTPUT=file -P completion.cmake
# Writes what `nolt completion SHELL` prints to OUTPUT, through a temporary file renamed into
# place, so a failed run never leaves a partial script that a later build would take as done.
# The builder's own nolt settings play no part: the configuration directory points at nothing.
set(ENV{XDG_CONFIG_HOME} "${OUTPUT}.noconfig")
execute_process(COMMAND "${PROGRAM}" completion "${SHELL}"
  OUTPUT_FILE "${OUTPUT}.tmp"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "nolt completion ${SHELL} failed: ${status}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
