# Packages of the installed files: from a release build,
#   cpack -G TGZ     natjoin-<version>-Linux.tar.gz, unpacks anywhere
#   cpack -G DEB     natjoin_<version>_<arch>.deb, installs under /usr
# Both hold what `cmake --install` installs (see cmake/install.cmake).
set(CPACK_PACKAGE_NAME natjoin)
set(CPACK_PACKAGE_VENDOR "The natjoin developers")
set(CPACK_PACKAGE_CONTACT "The natjoin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "join the tables of a plain-text file on their common attributes")
set(CPACK_PACKAGE_DESCRIPTION
    "natjoin reads a file of relational tables and a query line naming some of them, \
joins them from left to right on the attributes they share, and writes a copy of \
the file followed by the result table. The package also holds natjoin's table \
library (natjoin::table) with its headers, CMake package and pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries natjoin needs, as dpkg-shlibdeps (dpkg-dev) finds
# them; without it, the ones a g++ build needs.
find_program(NATJOIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(NATJOIN_DPKG_SHLIBDEPS)
if(NATJOIN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generator.cmake)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git")
include(CPack)
