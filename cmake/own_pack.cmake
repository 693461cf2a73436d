# The exported app's own pack: `tavik.pck` beside the program, made by packtool from the content folder and the
# facts an export writes (the build facts and the script class cache). An exported app reads its packaged
# resources from it, and cuts it into the shipped table that its launch report names.

set(TAVIK_EXPORT_DIR ${PROJECT_BINARY_DIR}/export)
file(STRINGS ${PROJECT_SOURCE_DIR}/native/core/core_stand_in.h TAVIK_WIRE_LINE REGEX "WIRE = [0-9]+;")
string(REGEX MATCH "[0-9]+" TAVIK_WIRE "${TAVIK_WIRE_LINE}")
file(WRITE ${TAVIK_EXPORT_DIR}/build.json.in
    "{\"extension\": \"tavik-native ${PROJECT_VERSION}\", \"wire\": ${TAVIK_WIRE}, \"engine_version\": \"${PROJECT_VERSION}.0\", \"release\": \"${PROJECT_VERSION}\"}\n")
configure_file(${TAVIK_EXPORT_DIR}/build.json.in ${TAVIK_EXPORT_DIR}/build.json COPYONLY)
# One line per node class of the client, sorted: the set of classes the binary key follows.
file(WRITE ${TAVIK_EXPORT_DIR}/class_cache.txt.in
    "Bridge\tNode\nCore\tNode\nLaterPacks\tNode\nLoading\tNode\nMain\tNode\nNet\tNode\nPacks\tNode\nReconnecting\tCanvasLayer\n")
configure_file(${TAVIK_EXPORT_DIR}/class_cache.txt.in ${TAVIK_EXPORT_DIR}/class_cache.txt COPYONLY)

file(GLOB_RECURSE TAVIK_CONTENT_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/*)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/tavik.pck
    COMMAND packtool make ${PROJECT_BINARY_DIR}/tavik.pck --from=${PROJECT_SOURCE_DIR}/content
        content/build.json=${TAVIK_EXPORT_DIR}/build.json
        content/engine/class_cache.txt=${TAVIK_EXPORT_DIR}/class_cache.txt
    DEPENDS packtool ${TAVIK_CONTENT_FILES} ${TAVIK_EXPORT_DIR}/build.json ${TAVIK_EXPORT_DIR}/class_cache.txt
    COMMENT "Packing the app's own pack tavik.pck")
add_custom_target(tavik_pck ALL DEPENDS ${PROJECT_BINARY_DIR}/tavik.pck)
