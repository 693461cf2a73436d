# tavik_views(<module> <schema>): the typed views of one schema, as the library `views_<module>` (link it to read
# the module's records) and the object library `views_<module>_probes` (the tests link it to walk the module).
#
# viewgen writes under <build>/generated/views/<module>/ one header and one source per record, union and builder
# class, plus forward.h, keywords.h, meta.h and meta.cpp, probes.cpp with probes_0.cpp, probes_1.cpp, ... (one
# for every 16 class files, so a large module's probes compile side by side), and the umbrella
# views/<module>.h, and the dump <build>/<module>.views.json. The class files are listed here from the schema's declaration lines (and
# checked by viewgen against the schema), so CMake runs again when the schema changes, and ninja knows every
# generated file. Files whose text did not change keep their time, so an edit rebuilds only what it touches.
function(tavik_views module schema)
    get_filename_component(schema "${schema}" ABSOLUTE)
    set(root "${PROJECT_BINARY_DIR}/generated")
    set(dir "${root}/views/${module}")
    set(dump "${PROJECT_BINARY_DIR}/${module}.views.json")
    set(stamp "${dir}.stamp")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${schema}")

    file(STRINGS "${schema}" declarations REGEX "^(record|union|builders)[ ]")
    set(stems "")
    foreach(line IN LISTS declarations)
        # A doc may hold a `;`, which splits the line here: only the part with the declaration word counts.
        if(NOT line MATCHES "^(record|union|builders)[ ]")
            continue()
        endif()
        string(REGEX REPLACE "--.*$" "" line "${line}")
        string(REGEX REPLACE "^(record|union|builders)[ ]+" "" names "${line}")
        if(line MATCHES "^record")
            string(REGEX REPLACE "[ ]+element[ ]*$" "" names "${names}")
            string(REPLACE "," " " names "${names}")
        else()
            string(REGEX REPLACE "[ ].*$" "" names "${names}")
        endif()
        separate_arguments(names UNIX_COMMAND "${names}")
        foreach(name IN LISTS names)
            string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" stem "${name}")
            string(TOLOWER "${stem}" stem)
            list(APPEND stems "${stem}")
        endforeach()
    endforeach()

    set(headers "${root}/views/${module}.h" "${dir}/forward.h" "${dir}/keywords.h" "${dir}/meta.h")
    set(sources "${dir}/meta.cpp")
    foreach(stem IN LISTS stems)
        list(APPEND headers "${dir}/${stem}.h")
        list(APPEND sources "${dir}/${stem}.cpp")
    endforeach()
    string(REPLACE ";" "," expect "${stems}")

    list(LENGTH stems stem_count)
    math(EXPR probe_files "(${stem_count} + 15) / 16")
    if(probe_files LESS 1)
        set(probe_files 1)
    endif()
    set(probes "${dir}/probes.cpp")
    math(EXPR last_probe "${probe_files} - 1")
    foreach(k RANGE ${last_probe})
        list(APPEND probes "${dir}/probes_${k}.cpp")
    endforeach()

    add_custom_command(
        OUTPUT "${stamp}"
        BYPRODUCTS ${headers} ${sources} ${probes} "${dump}"
        COMMAND viewgen "${schema}" --out "${root}" --dump "${dump}" --expect "${expect}" --probe-files ${probe_files}
        COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
        DEPENDS viewgen "${schema}"
        COMMENT "Generating the ${module} views"
        VERBATIM)

    add_library(views_${module} STATIC "${stamp}" ${sources} ${headers})
    target_include_directories(views_${module} PUBLIC "${root}")
    target_link_libraries(views_${module} PUBLIC engine)
    # The class sources are many and small, and each would parse the same headers again: batches of 16 take
    # about a quarter of the time, and an edit to one class rebuilds one batch.
    set_target_properties(views_${module} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)

    add_library(views_${module}_probes OBJECT ${probes})
    target_link_libraries(views_${module}_probes PUBLIC views_${module})
    # Thousands of small functions that only the tests call: optimizing them costs twice the time and gains
    # nothing.
    target_compile_options(views_${module}_probes PRIVATE -O0)
endfunction()
