# Packages of the installed files: from a release build,
#   cpack -G TGZ   natjoin-<version>-Linux.tar.gz: all that `cmake --install`
#                  installs, in one archive that unpacks anywhere
#   cpack -G DEB   two packages, installed under /usr:
#                    natjoin_<version>_<arch>.deb          the tool, its manual
#                      page and completions (component natjoin)
#                    libnatjoin-dev_<version>_<arch>.deb   the table library:
#                      headers, static libraries, CMake and pkg-config files
#                      (component natjoin_dev)
#                  each with the copyright and changelog.gz that Debian wants
#                  (cmake/debian_docs.cmake).
# The components are those of cmake/install.cmake.
include(cmake/debian_docs.cmake)

set(CPACK_PACKAGE_NAME natjoin)
set(CPACK_PACKAGE_VENDOR "The natjoin developers")
# The packages' Maintainer. The project has no mail address of its own, so
# the one it gives is under .invalid, a top-level domain that is reserved
# never to exist (RFC 2606): it reaches nobody, and belongs to nobody that
# it could be mistaken for. Whoever builds packages to hand out sets their
# own name and address here.
set(NATJOIN_PACKAGE_MAINTAINER "The natjoin developers <maintainers@natjoin.invalid>" CACHE STRING
    "The Maintainer of the .deb packages: a name and an address in <>")
set(CPACK_PACKAGE_CONTACT "${NATJOIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "join the tables of a plain-text file on their common attributes")
set(CPACK_PACKAGE_DESCRIPTION
    "natjoin reads a file of relational tables and a query line naming some of them,
joins them from left to right on the attributes they share, and writes a copy
of the file followed by the result table.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# One package for each group; the Debian files of each are in the .deb alone.
set(CPACK_COMPONENT_NATJOIN_GROUP natjoin)
set(CPACK_COMPONENT_NATJOIN_DEB_GROUP natjoin)
set(CPACK_COMPONENT_NATJOIN_DEV_GROUP dev)
set(CPACK_COMPONENT_NATJOIN_DEV_DEB_GROUP dev)
set(CPACK_DEBIAN_NATJOIN_PACKAGE_NAME natjoin)
set(CPACK_DEBIAN_NATJOIN_PACKAGE_SECTION utils)
# A package's description: its synopsis, then lines of at most 80
# characters (cmake/cpack_generator.cmake keeps the archive's summary out
# of it).
set(CPACK_DEBIAN_NATJOIN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libnatjoin-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "natjoin's table library for C++20 programs
The library that natjoin is built on: a table of strings, its natural join
and its text form, for programs of their own. This package holds its headers
(<natjoin/table.hpp>, <natjoin/read.hpp>), its static libraries, its CMake
package (find_package(natjoin), target natjoin::table) and its pkg-config
module (natjoin).")
# The shared libraries natjoin needs, as dpkg-shlibdeps (dpkg-dev) finds
# them; without it, the ones a g++ build needs. The static libraries of
# libnatjoin-dev need nothing at run time.
find_program(NATJOIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(NATJOIN_DPKG_SHLIBDEPS)
if(NATJOIN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_NATJOIN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator.cmake)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git")
include(CPack)
