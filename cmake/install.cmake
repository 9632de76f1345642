# What `cmake --install` puts under the prefix, besides the tool and its
# manual page:
#   include/natjoin/                  the table library's headers
#   lib/libnatjoin_*.a                natjoin::table and the layers under it
#   lib/cmake/natjoin/                find_package(natjoin CONFIG)
#   lib/pkgconfig/natjoin.pc          pkg-config --cflags --libs natjoin
#   share/bash-completion/completions/natjoin, share/zsh/site-functions/_natjoin
#                                     (share/zsh/vendor-completions/ in the .deb)
#   share/doc/natjoin/                LICENSE and README.md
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
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT natjoinTargets NAMESPACE natjoin:: DESTINATION ${NATJOIN_CMAKE_DIR})

configure_package_config_file(cmake/natjoinConfig.cmake.in ${PROJECT_BINARY_DIR}/natjoinConfig.cmake
  INSTALL_DESTINATION ${NATJOIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/natjoinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/natjoinConfig.cmake ${PROJECT_BINARY_DIR}/natjoinConfigVersion.cmake
  DESTINATION ${NATJOIN_CMAKE_DIR})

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
install(FILES ${PROJECT_BINARY_DIR}/natjoin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET natjoin)
  install(FILES completions/natjoin.bash DESTINATION ${NATJOIN_BASH_COMPLETION_DIR} RENAME natjoin)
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
  ")
  install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
