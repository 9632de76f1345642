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
  # --format=FORMAT: bash splits the word at "=" (see COMP_WORDBREAKS), so
  # the option is the word before the "=", and cur is its value.
  if [[ $cur == --format=* ]]; then
    mapfile -t COMPREPLY < <(compgen -W 'text csv tsv' -- "${cur#--format=}")
    return 0
  fi
  [[ $prev == = && COMP_CWORD -ge 2 ]] && prev=${COMP_WORDS[COMP_CWORD - 2]}
  case $prev in
    -j | --threads | -S | --buffer-size) return 0 ;;  # a number
    --format)
      mapfile -t COMPREPLY < <(compgen -W 'text csv tsv' -- "$cur")
      return 0
      ;;
    -T | --temporary-directory)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return 0
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--explain -q --quiet --no-progress -r --result-only --strict
      --format --no-header --csv --tsv -o --output -j --threads -S --buffer-size -T
      --temporary-directory -h --help -V --version --' -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _natjoin natjoin
