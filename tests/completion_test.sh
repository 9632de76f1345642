#!/usr/bin/env bash
# The shell completions offer every option that `natjoin --help` lists, and
# after "--" complete file names only.
# Usage: completion_test.sh NATJOIN BASH_COMPLETION ZSH_COMPLETION
set -euo pipefail
natjoin=$(realpath "$1") bash_completion=$(realpath "$2") zsh_completion=$(realpath "$3")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$bash_completion"
complete_words() {  # the completions bash offers for the last of "$@"
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _natjoin
  printf '%s\n' "${COMPREPLY[@]}"
}

# Options are the words beginning with "-" in --help's lines that begin
# with spaces and a "-" (the list of options), "--" aside.
mapfile -t options < <("$natjoin" --help | grep -E '^ +-' | grep -oE '(^|[ ,])--?[A-Za-z][-A-Za-z]*' |
  tr -d ' ,' | sort -u)
[ ${#options[@]} -ge 3 ] || fail "found only ${#options[@]} options in --help"
for option in "${options[@]}"; do
  complete_words natjoin "$option" | grep -qxe "$option" || fail "bash does not complete $option"
  grep -qe "$option" "$zsh_completion" || fail "the zsh completion does not know $option"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/-x.txt"
cd "$scratch"
[ "$(complete_words natjoin -- -)" = "-x.txt" ] || fail "after --, bash completes other than file names"
[ "$(complete_words natjoin in.txt -j '')" = "" ] || fail "bash completes something after -j"
[ "$(complete_words natjoin --format '' | tr '\n' ' ')" = "text csv tsv " ] ||
  fail "bash does not complete the formats after --format"
[ "$(complete_words natjoin --format = t | tr '\n' ' ')" = "text tsv " ] ||
  fail "bash does not complete the formats after --format="

if command -v zsh >/dev/null; then
  zsh -n "$zsh_completion" || fail "the zsh completion does not parse"
fi
[ "$failures" -eq 0 ] && echo "completions: every option of --help is completed (${options[*]})"
exit $((failures > 0))
