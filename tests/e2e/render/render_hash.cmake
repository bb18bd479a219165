# Renders one reference case and compares the SHA-256 of the raw pixel memory.
execute_process(
  COMMAND ${RENDER} --size ${SIZE} --time-step ${STEP} --frames ${FRAMES} --raw ${OUT}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "flurvane-render exited with ${rc}")
endif()
file(SHA256 ${OUT} got)
file(REMOVE ${OUT})
if(NOT got STREQUAL HASH)
  message(FATAL_ERROR "--size ${SIZE} --time-step ${STEP} --frames ${FRAMES}: sha256 ${got}, want ${HASH}")
endif()
