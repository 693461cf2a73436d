# Shared helpers of the build.

set(TAVIK_CONTENT_DIR "${PROJECT_SOURCE_DIR}/content" CACHE PATH "The packaged content folder of dev runs")

# Adds a libFuzzer target built from one source, linked against the given libraries.
function(tavik_fuzzer name source)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    set_property(GLOBAL APPEND PROPERTY TAVIK_FUZZERS ${name})
endfunction()

# Adds a Google Benchmark program built from one source.
function(tavik_bench name source)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARGN})
    # One folder for every benchmark program, wherever its source lives, so `make bench` finds them all.
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    set_property(GLOBAL APPEND PROPERTY TAVIK_BENCHES ${name})
endfunction()
