# Bash completion of orvello2wav: its options (as its --help lists them, so
# they are the program's own table), their values, and MML pieces.
_orvello2wav() {
  local program=${1:-orvello2wav} cur=${2-} prev=${3-}
  COMPREPLY=()
  case $prev in
    -o | --out)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --format)
      mapfile -t COMPREPLY < <(compgen -W 'wav flac ogg mp3 mid' -- "$cur")
      return
      ;;
    --lang)
      mapfile -t COMPREPLY < <(compgen -W 'ja en' -- "$cur")
      return
      ;;
    --quality)
      mapfile -t COMPREPLY < <(compgen -W '0 1 2 3 4 5 6 7 8 9 10' -- "$cur")
      return
      ;;
    -I | --include-dir)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --solo | --mute | --drums | --start | --end | --loops | --fade | --threads | --device)
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    # The option lines of --help: "  -o, --out NAME   ...".
    local options
    options=$("$program" --help 2>/dev/null |
      sed -n 's/^  \(-[^ ,]*\)\(, \(-[^ ]*\)\)\{0,1\}.*/\1 \3/p')
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  # Pieces (.orv and .mml, in any case) and folders that may hold them.
  local name
  while IFS= read -r name; do
    if [[ -d $name ]]; then
      COMPREPLY+=("$name/")
    else
      case ${name,,} in
        *.orv | *.mml) COMPREPLY+=("$name") ;;
      esac
    fi
  done < <(compgen -f -- "$cur")
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
  return 0
}
complete -F _orvello2wav orvello2wav
