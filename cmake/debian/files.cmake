# Run by cpack -G DEB once the install rules have put the files in its staging
# folder, before it makes the package: gives the package what Debian asks of
# it besides those files, and its dependencies.
#   - the manual page compressed with gzip -9n, as Debian keeps them;
#   - /usr/share/doc/kavorine/copyright and changelog.gz (cmake/debian/);
#   - Depends as dpkg-shlibdeps works it out from the program and the module.
set(staging ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(documents ${staging}/share/doc/kavorine)

function(run_or_fail)
    execute_process(COMMAND ${ARGV} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${ARGV}: ${status}\n${errors}")
    endif()
endfunction()

run_or_fail(gzip -9nf ${staging}/share/man/man1/kavorine.1)

file(MAKE_DIRECTORY ${documents})
file(COPY ${CPACK_KAVORINE_DEBIAN_FILES}/copyright DESTINATION ${documents}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND gzip -9nc ${CPACK_KAVORINE_DEBIAN_FILES}/changelog
                OUTPUT_FILE ${documents}/changelog.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of the changelog: ${status}")
endif()

# dpkg-shlibdeps wants a debian/control where it runs, which must not be in
# the package.
set(shlibdeps_folder ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(REMOVE_RECURSE ${shlibdeps_folder})
file(WRITE ${shlibdeps_folder}/debian/control "")
execute_process(
    COMMAND dpkg-shlibdeps -O -e ${staging}/bin/kavorine -e ${staging}/lib/kavorine/kavorine-ldap.so
    WORKING_DIRECTORY ${shlibdeps_folder}
    RESULT_VARIABLE status OUTPUT_VARIABLE substitutions ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${shlibdeps_folder})
if(NOT status EQUAL 0 OR NOT substitutions MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps: ${status}\n${substitutions}${errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
