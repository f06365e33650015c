# The fuzz targets as ordinary tests: each one replays its corpus through a plain main, with
# any compiler.
set(FUZZ_SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz)
foreach(name whole_run formatted_read real_editing)
  string(REPLACE "_" "-" dashed ${name})
  add_executable(fuzz-${dashed}-replay ${FUZZ_SOURCE_DIR}/${name}_target.cpp
                                       ${FUZZ_SOURCE_DIR}/replay_main.cpp)
  target_link_libraries(fuzz-${dashed}-replay PRIVATE averaging fake_platform standard_warnings)
  add_test(NAME fuzz_replay.${name} COMMAND fuzz-${dashed}-replay
                                             ${FUZZ_SOURCE_DIR}/corpus/${name})
endforeach()

# The targets over the tools' libraries.
add_executable(fuzz-decimal-shift-replay ${FUZZ_SOURCE_DIR}/decimal_shift_target.cpp
                                         ${FUZZ_SOURCE_DIR}/replay_main.cpp)
target_link_libraries(fuzz-decimal-shift-replay PRIVATE run_checking standard_warnings)
add_test(NAME fuzz_replay.decimal_shift COMMAND fuzz-decimal-shift-replay
                                                ${FUZZ_SOURCE_DIR}/corpus/decimal_shift)

# The tools' reading of run descriptions against the program's own reads.
add_executable(fuzz-description-reading-replay ${FUZZ_SOURCE_DIR}/description_reading_target.cpp
                                               ${FUZZ_SOURCE_DIR}/replay_main.cpp)
target_link_libraries(fuzz-description-reading-replay PRIVATE averaging runfiles fake_platform
  standard_warnings)
add_test(NAME fuzz_replay.description_reading COMMAND fuzz-description-reading-replay
                                                      ${FUZZ_SOURCE_DIR}/corpus/description_reading)

# Average's and verify's judgement of stored averages files against a model of the damage.
add_executable(fuzz-stored-averages-replay ${FUZZ_SOURCE_DIR}/stored_averages_target.cpp
                                           ${FUZZ_SOURCE_DIR}/replay_main.cpp)
target_link_libraries(fuzz-stored-averages-replay PRIVATE runfiles field_editing standard_warnings)
add_test(NAME fuzz_replay.stored_averages COMMAND fuzz-stored-averages-replay
                                                  ${FUZZ_SOURCE_DIR}/corpus/stored_averages)
