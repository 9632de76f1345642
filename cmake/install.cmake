# What `cmake --install` puts under the prefix, by component (each a part of
# the packages of cmake/package.cmake):
#   natjoin          bin/natjoin, share/man/man1/natjoin.1.gz,
#                    share/bash-completion/completions/natjoin,
#                    share/zsh/site-functions/_natjoin
#                    (share/zsh/vendor-completions/ in the .deb),
#                    share/doc/natjoin/README.md
#   natjoin_license  share/doc/natjoin/LICENSE (the .deb's copyright file
#                    holds the licence instead)
#   natjoin_dev      include/natjoin/                  the table library's headers
#                    LIBDIR/libnatjoin_*.a             natjoin::table and the layers under it
#                    LIBDIR/cmake/natjoin/             find_package(natjoin CONFIG)
#                    LIBDIR/pkgconfig/natjoin.pc       pkg-config --cflags --libs natjoin
# LIBDIR is the multiarch library directory where the platform has one
# (lib/x86_64-linux-gnu on Debian and its derivatives), whatever the prefix,
# so that the .deb puts the libraries where its distribution looks; else
# GNUInstallDirs' lib or lib64. -DCMAKE_INSTALL_LIBDIR=lib overrides it.
# Both CMake's find_package and the .pc file find the files from their
# own place, so any prefix works.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NATJOIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/natjoin)
set(NATJOIN_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions CACHE STRING
    "Where the bash completion goes, relative to the prefix")
set(NATJOIN_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions CACHE STRING
    "Where the zsh completion goes, relative to the prefix")

# natjoin::table is a static library, so a program that links it links the
# layers it is built on too (join, exec under join, format, and errors
# under format): they
# are installed and exported with it, under names of their own that
# nothing else should use.
set_target_properties(natjoin_join PROPERTIES EXPORT_NAME internal_join)
set_target_properties(natjoin_exec PROPERTIES EXPORT_NAME internal_exec)
set_target_properties(natjoin_format PROPERTIES EXPORT_NAME internal_format)
set_target_properties(natjoin_errors PROPERTIES EXPORT_NAME internal_errors)
install(TARGETS natjoin_table natjoin_join natjoin_exec natjoin_format natjoin_errors EXPORT natjoinTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT natjoin_dev
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT natjoin_dev)
install(EXPORT natjoinTargets NAMESPACE natjoin:: DESTINATION ${NATJOIN_CMAKE_DIR} COMPONENT natjoin_dev)

configure_package_config_file(cmake/natjoinConfig.cmake.in ${PROJECT_BINARY_DIR}/natjoinConfig.cmake
  INSTALL_DESTINATION ${NATJOIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/natjoinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/natjoinConfig.cmake ${PROJECT_BINARY_DIR}/natjoinConfigVersion.cmake
  DESTINATION ${NATJOIN_CMAKE_DIR} COMPONENT natjoin_dev)

# natjoin.pc finds the prefix from its own place, so that the files work
# wherever they are installed or unpacked (cmake --install --prefix, the
# archive of cpack).
file(RELATIVE_PATH NATJOIN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" NATJOIN_PC_TO_PREFIX "${NATJOIN_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(NATJOIN_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(NATJOIN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/natjoin.pc.in ${PROJECT_BINARY_DIR}/natjoin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/natjoin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT natjoin_dev)

if(TARGET natjoin)
  install(TARGETS natjoin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT natjoin)
  # The manual page goes in gzipped, as distributions keep them.
  include(cmake/gzip.cmake)
  natjoin_gzip(${PROJECT_SOURCE_DIR}/man/natjoin.1 ${PROJECT_BINARY_DIR}/natjoin.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/natjoin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT natjoin)
  install(FILES completions/natjoin.bash DESTINATION ${NATJOIN_BASH_COMPLETION_DIR} RENAME natjoin
    COMPONENT natjoin)
  # zsh finds completions in share/zsh/site-functions on most systems, but
  # Debian's finds those of packages in share/zsh/vendor-completions: cpack
  # names that folder for its .deb (cmake/cpack_generator.cmake) through the
  # environment variable NATJOIN_ZSH_COMPLETION_DIR, read at install time.
  install(CODE "
    set(zsh_dir [[${NATJOIN_ZSH_COMPLETION_DIR}]])
    if(DEFINED ENV{NATJOIN_ZSH_COMPLETION_DIR})
      set(zsh_dir \"\$ENV{NATJOIN_ZSH_COMPLETION_DIR}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${zsh_dir}\")
      set(zsh_dir \"\${CMAKE_INSTALL_PREFIX}/\${zsh_dir}\")
    endif()
    file(INSTALL DESTINATION \"\${zsh_dir}\" TYPE FILE FILES [[${PROJECT_SOURCE_DIR}/completions/_natjoin]])
  " COMPONENT natjoin)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT natjoin)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT natjoin_license)
endif()
