# Read by cpack once for each generator, before it installs the files.
# The .deb packages take the Debian files of cmake/debian_docs.cmake in
# place of LICENSE, which their copyright files hold; and Debian's zsh
# finds the completions of packages in /usr/share/zsh/vendor-completions
# (see cmake/install.cmake). Each package's description has a synopsis of
# its own (cmake/package.cmake), which CPackDeb would put after the
# project's summary were that set.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  set(CPACK_COMPONENTS_ALL natjoin natjoin_deb natjoin_dev natjoin_dev_deb)
  set(ENV{NATJOIN_ZSH_COMPLETION_DIR} share/zsh/vendor-completions)
endif()
