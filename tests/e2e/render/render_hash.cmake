# Renders one reference case and compares the SHA-256 of the raw pixel memory.
execute_process(
  COMMAND ${RENDER} --size ${SIZE} --time-step ${STEP} --frames ${FRAMES} --raw ${OUT}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "flurvane-render exited with ${rc}")
endif()
file(SHA256 ${OUT} got)
if(NOT got STREQUAL HASH)
  # The frame stays for a person to look at (raw BGRX, rows bottom-up).
  message(FATAL_ERROR "--size ${SIZE} --time-step ${STEP} --frames ${FRAMES}: sha256 ${got}, want ${HASH}; "
                      "the frame is kept in ${OUT}")
endif()
file(REMOVE ${OUT})
