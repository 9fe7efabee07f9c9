# Run by ctest: install the build into a staging prefix, build the embedding
# program against that prefix only, and let it compare its rendering of the
# example pieces with the installed program's files.
set(work ${BUILD_DIR}/embed-test)
set(stage ${work}/stage)
file(REMOVE_RECURSE ${work})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage})
foreach(f lib/liborvello.a include/orvello/render.h lib/cmake/orvello/orvelloConfig.cmake bin/orvello2wav)
  if(NOT EXISTS ${stage}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The embedding build must not find the source tree's headers: it is
# configured from a copy of the project, outside the source tree.
file(COPY ${SOURCE_DIR}/tests/embed/CMakeLists.txt ${SOURCE_DIR}/tests/embed/embed.cpp
  DESTINATION ${work}/src)
run(${CMAKE_COMMAND} -S ${work}/src -B ${work}/build -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${stage} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${work}/build)

foreach(piece waves fm)
  run(${stage}/bin/orvello2wav --fast --stems -o ${work}/${piece}.wav ${SOURCE_DIR}/examples/${piece}.orv)
  run(${work}/build/embed ${SOURCE_DIR}/examples/${piece}.orv ${work}/${piece}.wav)
endforeach()
