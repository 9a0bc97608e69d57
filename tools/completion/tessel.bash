# bash completion for tessel: commands, each command's options, the values of --format and
# --encoding, and table files (*.dbf) where a table is wanted.
_tessel() {
  local cur prev command
  COMPREPLY=()
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  command="${COMP_WORDS[1]}"
  local commands="info dump seek copy pack zap tag repair check reindex export import call help --help --version"
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return 0
  fi
  case "$prev" in
    --format)
      if [ "$command" = "export" ]; then
        COMPREPLY=($(compgen -W "sql" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "table csv json" -- "$cur"))
      fi
      return 0 ;;
    --to) COMPREPLY=($(compgen -W "sqlite" -- "$cur")); return 0 ;;
    --encoding) COMPREPLY=($(compgen -W "437 850 852 866 1250 1251 1252 1253 1254 utf-8" -- "$cur")); return 0 ;;
    --tag|--fields|--for|--limit|--table) return 0 ;;
  esac
  local options=""
  case "$command" in
    info) options="--encoding --help" ;;
    dump) options="--tag --deleted --fields --for --format --limit --encoding --help" ;;
    seek) options="--format --encoding --help" ;;
    copy) options="--structure --live --force --help" ;;
    tag) options="--for --unique --descending --encoding --help" ;;
    repair) options="--index --no-index --check --help" ;;
    export) options="--to --format --table --force --deleted --encoding --help" ;;
    import) options="--encoding --help" ;;
    pack|zap|check|reindex) options="--help" ;;
    call) options="--list --help" ;;
    help) COMPREPLY=($(compgen -W "info dump seek copy pack zap tag repair check reindex export import call" -- "$cur")); return 0 ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [ "$command" = "import" ] && [ "$COMP_CWORD" -ge 3 ]; then
    COMPREPLY=($(compgen -f -X '!*.@(csv|CSV)' -- "$cur") $(compgen -d -- "$cur"))
  elif [ "$command" = "export" ] && [ "$prev" = "sqlite" ]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  elif [ "$command" != "call" ]; then
    COMPREPLY=($(compgen -f -X '!*.@(dbf|DBF)' -- "$cur") $(compgen -d -- "$cur"))
  fi
  return 0
}
shopt -s extglob 2>/dev/null
complete -F _tessel tessel
