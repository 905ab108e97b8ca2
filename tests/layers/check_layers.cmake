# Reads every include of the program and of its tests and fails when one crosses the layers:
#   - an engine library including a header from a library above it (or beside it, unlinked);
#   - the rest of the program leaving its chain (app -> report -> run -> word -> automation; the
#     batch command beside the window, on report and run), or reaching into the engine anywhere
#     but engine/model (and that only from app, batch and report);
#   - a test under tests/engine/<layer>/ including a layer above its own;
#   - the zip, deflate or pugixml headers outside engine/package and its tests (and the tests'
#     independent zip reader), or a UNO header (LibreOffice's API, cppu, rtl, osl, uno, sal)
#     outside engine/office;
#   - an include by a relative path (../), which would pass by the include folders.
# The build stops most of these too (each library exports its own folder only, and a test links
# its own layer only); this also sees what a header-only use or a wider link would let through.
# Includes are read however they are written: quotes or angle brackets, spaces before or after '#'.
# Run as: cmake -DSOURCE_DIR=<checkout> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)

# The engine's layers, bottom first, and what each may include of the engine besides itself.
set(layers base xml package text document print office model)
set(allowed_base)
set(allowed_xml base)
set(allowed_package base xml)
set(allowed_text base xml)
set(allowed_document base xml package text)
set(allowed_print base xml package)
set(allowed_office base xml package text)
set(allowed_model base xml package text document print office)

set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
set(third_party_header "^(zip\\.h|zipconf\\.h|libdeflate\\.h|pugixml\\.hpp|pugiconfig\\.hpp)$")
# UNO's headers: the generated com/sun/star/..., and the URE's cppu*, rtl, osl, uno, sal, typelib.
set(uno_header "^(com/sun/star/|cppu/|cppuhelper/|rtl/|osl/|uno/|sal/|salhelper/|typelib/)")

set(failures "")

# The part of the program a header belongs to ("engine/text", "run", "support"), "engine/?" for a
# header of the engine outside its layer folders, empty for one of a library or a sibling file.
function(part_of path out)
    if(path MATCHES "^engine/([a-z]+)/")
        set(part engine/${CMAKE_MATCH_1})
    elseif(path MATCHES "^engine/")
        set(part engine/?)
    elseif(path MATCHES "^(app|batch|report|run|word|automation|support)/")
        set(part ${CMAKE_MATCH_1})
    else()
        set(part "")
    endif()
    set(${out} ${part} PARENT_SCOPE)
endfunction()

# Checks every file of `files` as a part of `own` that may include the parts in ARGN besides its
# own; `third_party` says whether it may include the zip, deflate and pugixml headers.
function(check_files files own third_party)
    set(allowed ${ARGN})
    foreach(source ${files})
        file(STRINGS ${source} lines REGEX "${include_line}")
        foreach(line ${lines})
            string(REGEX MATCH "${include_line}" matched "${line}")
            set(path ${CMAKE_MATCH_1})
            string(STRIP "${line}" shown)
            part_of(${path} part)
            if(path MATCHES "(^|/)\\.\\./")
                string(APPEND failures "${source}: includes by a relative path: ${shown}\n")
            elseif(part STREQUAL "engine/?")
                string(APPEND failures "${source}: includes a header outside the engine's layer folders: ${shown}\n")
            elseif(part AND NOT part STREQUAL own AND NOT part IN_LIST allowed)
                string(APPEND failures "${source}: ${own} may not include ${part}: ${shown}\n")
            elseif(path MATCHES "${third_party_header}" AND NOT third_party)
                string(APPEND failures "${source}: only engine/package and its tests may include ${path}\n")
            elseif(path MATCHES "${uno_header}" AND NOT own STREQUAL "engine/office")
                string(APPEND failures "${source}: only engine/office may include UNO headers: ${shown}\n")
            endif()
        endforeach()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(sources_in out)
    set(found "")
    foreach(folder ${ARGN})
        file(GLOB_RECURSE in ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
        list(APPEND found ${in})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The engine and its tests, layer by layer. Only model sees the automation seam; its tests may
# also drive it through word, the client on the seam's other side.
foreach(layer ${layers})
    set(allowed "")
    foreach(below ${allowed_${layer}})
        list(APPEND allowed engine/${below})
    endforeach()
    set(seam "")
    set(client "")
    if(layer STREQUAL "model")
        set(seam automation)
        set(client word)
    endif()
    set(third_party OFF)
    if(layer STREQUAL "package")
        set(third_party ON)
    endif()
    sources_in(code engine/${layer})
    check_files("${code}" engine/${layer} ${third_party} ${allowed} ${seam})
    sources_in(tests tests/engine/${layer})
    check_files("${tests}" engine/${layer} ${third_party} ${allowed} ${seam} ${client} support)
endforeach()

# Nothing of the engine or its tests outside the layer folders, where no rule above would read it.
file(GLOB_RECURSE engine_files ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp
     ${SOURCE_DIR}/tests/engine/*.h ${SOURCE_DIR}/tests/engine/*.cpp)
foreach(source ${engine_files})
    if(NOT source MATCHES "/engine/([a-z]+)/[^/]+$" OR NOT CMAKE_MATCH_1 IN_LIST layers)
        string(APPEND failures "${source}: outside the engine's layer folders (${layers})\n")
    endif()
endforeach()

# The rest of the program, each part above the next: app -> report -> run -> word -> automation,
# and the batch command beside the window, on the same report and run. Of the engine the two
# programs see engine/model alone (their main registers the engine there; the report words the
# engine's failures from the model's status detail); the engine sits on the seam, so automation
# sees nothing above it. The run puts documents back with the engine's own atomic write, from
# engine/base, which sees nothing of the engine above it.
sources_in(code app)
check_files("${code}" app OFF report run engine/model)
sources_in(code batch)
check_files("${code}" batch OFF report run engine/model)
sources_in(code report)
check_files("${code}" report OFF run engine/model)
sources_in(code run)
check_files("${code}" run OFF word engine/base)
sources_in(code word)
check_files("${code}" word OFF automation)
sources_in(code automation)
check_files("${code}" automation OFF)

# The rest of the tests: each folder what its part may include, the seam (for a fake server
# behind it) and engine/model (to run against the real engine). The office's tests go the whole
# way from the window or Word's calls down to engine/office. The helpers read zip files
# independently of the engine.
sources_in(tests tests/automation)
check_files("${tests}" automation OFF support)
sources_in(tests tests/word)
check_files("${tests}" word OFF automation support)
sources_in(tests tests/run)
check_files("${tests}" run OFF automation engine/model engine/base support)
sources_in(tests tests/app)
check_files("${tests}" app OFF report run automation engine/model support)
# The batch command is driven as a program, through its executable alone.
sources_in(tests tests/batch)
check_files("${tests}" batch OFF support)
sources_in(tests tests/office)
check_files("${tests}" engine/office OFF app word automation engine/model engine/base support)
sources_in(tests tests/support)
check_files("${tests}" support ON app run automation engine/base)
file(GLOB test_folders LIST_DIRECTORIES true ${SOURCE_DIR}/tests/*)
foreach(folder ${test_folders})
    get_filename_component(name ${folder} NAME)
    if(IS_DIRECTORY ${folder} AND NOT name MATCHES "^(engine|automation|word|run|app|batch|office|support|layers)$")
        string(APPEND failures "${folder}: a test folder these rules do not know\n")
    endif()
endforeach()

# UNO stays inside the office bridge everywhere else too: benchmarks and fuzz targets.
sources_in(others bench fuzz)
foreach(source ${others})
    file(STRINGS ${source} lines REGEX "${include_line}")
    foreach(line ${lines})
        string(REGEX MATCH "${include_line}" matched "${line}")
        if(CMAKE_MATCH_1 MATCHES "${uno_header}")
            string(APPEND failures "${source}: only engine/office may include UNO headers: ${line}\n")
        endif()
    endforeach()
endforeach()

if(failures)
    message(FATAL_ERROR "Layering broken:\n${failures}")
endif()
message(STATUS "Layers: every include points down")
