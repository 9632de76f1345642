# What Debian wants in each package's /usr/share/doc/PACKAGE/: copyright,
# the licence in Debian's machine-readable form, made from LICENSE; and
# changelog.gz, packaging/changelog gzipped. They are the components
# natjoin_deb (for the package natjoin) and natjoin_dev_deb (for
# libnatjoin-dev): a plain `cmake --install` and the archive leave them out
# (EXCLUDE_FROM_ALL), and cpack -G DEB asks for them
# (cmake/cpack_generator.cmake).
include(cmake/gzip.cmake)

# The changelog's newest entry is the version being built: a release that
# forgets it fails here rather than make a package whose changelog is
# behind it.
file(STRINGS packaging/changelog newest LIMIT_COUNT 1)
string(REGEX MATCH "^natjoin \\(([^)]*)\\) " _ "${newest}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: its newest entry is not natjoin (${PROJECT_VERSION}): ${newest}")
endif()

# The copyright notice and the permission notice of LICENSE, the latter as
# the paragraph of a field: each line indented one space, a blank line as
# " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
file(READ LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${license}")
set(NATJOIN_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" permission)
if(NATJOIN_COPYRIGHT STREQUAL "" OR permission EQUAL -1)
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line or no \"Permission is hereby granted\"")
endif()
string(SUBSTRING "${license}" ${permission} -1 text)
string(STRIP "${text}" text)
string(REPLACE "\n" "\n " text " ${text}")
string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
string(REGEX REPLACE "\n \n" "\n .\n" NATJOIN_LICENSE_TEXT "${text}")
configure_file(packaging/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
natjoin_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT natjoin_deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libnatjoin-dev COMPONENT natjoin_dev_deb EXCLUDE_FROM_ALL)
