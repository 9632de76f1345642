# bash completion for natjoin: its options, then file names.
# Installed as share/bash-completion/completions/natjoin; or source it.

_natjoin() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} i
  COMPREPLY=()
  # After "--" every word is a path.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
    fi
  done
  case $prev in
    -j | --threads | -S | --buffer-size) return 0 ;;  # a number
    -T | --temporary-directory)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return 0
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--explain -q --quiet --no-progress -r --result-only --strict
      -j --threads -S --buffer-size -T --temporary-directory -h --help --version --' -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _natjoin natjoin
