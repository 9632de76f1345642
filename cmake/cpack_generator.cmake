# Read by cpack once for each generator, before it installs the files.
# Debian's zsh finds the completions of packages in
# /usr/share/zsh/vendor-completions (see cmake/install.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(ENV{NATJOIN_ZSH_COMPLETION_DIR} share/zsh/vendor-completions)
endif()
