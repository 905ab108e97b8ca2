# Run by CPack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS): Debian wants
# manual pages and the changelog compressed with gzip at its best, and without gzip's time stamp
# so that the same sources make the same package. Every program's install rules stay plain, and
# a manual page installed anywhere in the project is compressed here.
find_program(VELQOR_GZIP gzip REQUIRED)
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/usr/share/man/*")
file(GLOB changelogs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/usr/share/doc/*/changelog")
foreach(file IN LISTS pages changelogs)
    if(NOT file MATCHES "\\.gz$" AND NOT IS_SYMLINK "${file}")
        execute_process(COMMAND "${VELQOR_GZIP}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
