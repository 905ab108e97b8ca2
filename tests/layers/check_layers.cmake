# Fails when an engine library includes a header from a library above it, when a library other
# than package includes the zip, deflate or pugixml headers, or when any file outside office
# includes a UNO header (LibreOffice's API, cppu, rtl, osl, uno, sal). Static libraries and system include
# folders let such an include compile and link, so this is what keeps the layers honest.
# Run as: cmake -DSOURCE_DIR=<checkout> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
set(layers xml package text document print office model)
# What each layer may include of the engine besides itself.
set(allowed_xml)
set(allowed_package xml)
set(allowed_text xml)
set(allowed_document xml package text)
set(allowed_print xml package)
set(allowed_office xml package text)
set(allowed_model xml package text document print office)

set(failures "")
foreach(layer ${layers})
    file(GLOB_RECURSE sources ${SOURCE_DIR}/engine/${layer}/*.h ${SOURCE_DIR}/engine/${layer}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^#include [<\"]")
        foreach(line ${includes})
            if(line MATCHES "^#include \"engine/([a-z]+)/")
                set(target ${CMAKE_MATCH_1})
                if(NOT target STREQUAL layer AND NOT target IN_LIST allowed_${layer})
                    string(APPEND failures "${source}: ${layer} includes ${target}: ${line}\n")
                endif()
            elseif(line MATCHES "^#include \"engine/")
                string(APPEND failures "${source}: includes a header outside the layer folders: ${line}\n")
            elseif(line MATCHES "^#include [<\"](zip\\.h|zipconf\\.h|libdeflate\\.h|pugixml\\.hpp|pugiconfig\\.hpp)[>\"]"
                   AND NOT layer STREQUAL "package")
                string(APPEND failures "${source}: only package may include ${CMAKE_MATCH_1}\n")
            elseif(line MATCHES "^#include \"automation/" AND NOT layer STREQUAL "model")
                string(APPEND failures "${source}: only model may include the automation seam: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

# Nothing outside the engine includes the third-party headers the package layer hides.
file(GLOB_RECURSE outside ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/run/*.cpp ${SOURCE_DIR}/run/*.h
     ${SOURCE_DIR}/word/*.cpp ${SOURCE_DIR}/word/*.h ${SOURCE_DIR}/automation/*.cpp ${SOURCE_DIR}/automation/*.h)
foreach(source ${outside})
    file(STRINGS ${source} includes REGEX "^#include [<\"](zip\\.h|libdeflate\\.h|pugixml\\.hpp)[>\"]")
    if(includes)
        string(APPEND failures "${source}: includes ${includes}\n")
    endif()
endforeach()

# UNO's headers (generated com/sun/star/..., and the URE's cppu*, rtl, osl, uno, sal, typelib) stay
# inside the office bridge.
set(uno_include "^#include [<\"](com/sun/star/|cppu/|cppuhelper/|rtl/|osl/|uno/|sal/|salhelper/|typelib/)")
file(GLOB_RECURSE everything ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/app/*.h
     ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/run/*.h ${SOURCE_DIR}/run/*.cpp ${SOURCE_DIR}/word/*.h
     ${SOURCE_DIR}/word/*.cpp ${SOURCE_DIR}/automation/*.h ${SOURCE_DIR}/automation/*.cpp
     ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)
foreach(source ${everything})
    if(source MATCHES "/engine/office/")
        continue()
    endif()
    file(STRINGS ${source} includes REGEX "${uno_include}")
    if(includes)
        string(APPEND failures "${source}: only engine/office may include UNO headers: ${includes}\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "Engine layering broken:\n${failures}")
endif()
message(STATUS "Engine layers: every include points down")
