# The Debian package of the program for this machine, made in the build
# folder by cpack -G DEB: kavorine_<version>_<architecture>.deb, holding what
# the install rules put in place, under /usr, and what Debian asks of every
# package besides (cmake/debian/files.cmake): the manual page compressed, the
# copyright file and the changelog. Its dependencies are worked out from the
# installed program and module by dpkg-shlibdeps (package dpkg-dev).
#
# The version has no Debian revision: the package is native, so its changelog
# is changelog.gz (changelog.Debian.gz belongs beside an upstream one).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^kavorine \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog: the first entry is not of version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavorine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KAVORINE developers")
set(CPACK_PACKAGE_CONTACT "The KAVORINE developers <kavorine@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows attribute values of an NDS Application object")
set(CPACK_PACKAGE_DESCRIPTION
    "KAVORINE is given the distinguished name of one NDS Application object and
one or more switches, each naming one application attribute (administrator
notes, description, GUID, icon order, path, parameters, icon title, version
string, working directory). It reads those attributes in one request and
prints one report line of comma-separated label and value fields.
.
On this system it reads the directory through the project's own client,
nwclient: from a JSON tree file, from an LDAP server or from the sample tree
built in.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack's own dpkg-shlibdeps run would also give the package maintainer
# scripts that call ldconfig, for the module in /usr/lib/kavorine, which
# ldconfig never looks at: cmake/debian/files.cmake runs it instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/files.cmake)
set(CPACK_KAVORINE_DEBIAN_FILES ${CMAKE_CURRENT_LIST_DIR})
include(CPack)
