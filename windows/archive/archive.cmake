# The Windows program as a Windows user gets it: a ZIP archive made in the
# build folder by cpack (cmake --build build/win32 --target package),
# KAVORINE-<version>-win32.zip. It holds one folder, KAVORINE-<version>-win32,
# with a folder for each kind of workstation, each complete in itself:
#   with-netware-client/     KAVORINE.EXE, README.TXT, KAVORINE.TXT
#   without-netware-client/  the same, and nwclient's CALWIN32.DLL,
#                            LOCWIN32.DLL and NETWIN32.DLL
# README.TXT says what to copy where, the settings and where the certificate
# and the password come from; KAVORINE.TXT is the manual page. Both end their
# lines in CR LF. The program and the libraries are those of bin/, stripped.
# The tests under Wine check it (windows/tests/wine_archive_test.cpp).
set(archive_files ${CMAKE_BINARY_DIR}/archive)

find_program(KAVORINE_MANDOC mandoc REQUIRED)
add_custom_command(
    OUTPUT ${archive_files}/KAVORINE.TXT
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${KAVORINE_MANDOC} -DINPUT=${PROJECT_SOURCE_DIR}/man/kavorine.1
            -DOUTPUT=${archive_files}/KAVORINE.TXT -P ${CMAKE_CURRENT_LIST_DIR}/manual_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/kavorine.1 ${CMAKE_CURRENT_LIST_DIR}/manual_text.cmake
    COMMENT "Rendering the manual page as text"
    VERBATIM)

# The program and the libraries without their debugging information, which
# is of no use on a workstation (CALWIN32.DLL is 16 MB with it, under 1 MB
# without). strip stamps the files it writes with the time, or with
# SOURCE_DATE_EPOCH: 0 here, so that the same build gives the same files.
set(stripped ${archive_files}/stripped)
file(MAKE_DIRECTORY ${stripped})
foreach(binary kavorine_exe:KAVORINE.EXE calwin32:CALWIN32.DLL locwin32:LOCWIN32.DLL netwin32:NETWIN32.DLL)
    string(REPLACE ":" ";" binary ${binary})
    list(GET binary 0 target)
    list(GET binary 1 name)
    add_custom_command(
        OUTPUT ${stripped}/${name}
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                ${CMAKE_STRIP} -o ${stripped}/${name} $<TARGET_FILE:${target}>
        DEPENDS ${target}
        COMMENT "Stripping ${name} for the archive"
        VERBATIM)
    list(APPEND stripped_files ${stripped}/${name})
endforeach()
add_custom_target(kavorine_archive_files ALL DEPENDS ${archive_files}/KAVORINE.TXT ${stripped_files})

foreach(folder with-netware-client without-netware-client)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${folder}.txt ${archive_files}/${folder}/README.TXT
                   @ONLY NEWLINE_STYLE CRLF)
    install(PROGRAMS ${stripped}/KAVORINE.EXE DESTINATION ${folder})
    install(FILES ${archive_files}/${folder}/README.TXT ${archive_files}/KAVORINE.TXT DESTINATION ${folder})
endforeach()
install(PROGRAMS ${stripped}/CALWIN32.DLL ${stripped}/LOCWIN32.DLL ${stripped}/NETWIN32.DLL
        DESTINATION without-netware-client)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME KAVORINE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KAVORINE developers")
set(CPACK_PACKAGE_FILE_NAME KAVORINE-${PROJECT_VERSION}-win32)
include(CPack)
