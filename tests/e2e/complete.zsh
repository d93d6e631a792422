# Drives an interactive zsh on a pseudo-terminal as a person at the keyboard would, with the
# installed completion function on its fpath and nothing else configured.
#
#   zsh -f complete.zsh FPATH-DIR PROGRAM-DIR KEYS PATTERN [KEYS PATTERN ...]
#
# For each pair: the line is cleared, KEYS are typed, and the screen is read until PATTERN
# shows (then "found: PATTERN") or 30 seconds pass ("missing: PATTERN" and what the screen
# showed). Ctrl-X Ctrl-B in KEYS prints the line as "BUFFER<...>".
zmodload zsh/zpty || exit 1
setopt extended_glob
fpath_dir=$1 program_dir=$2
shift 2
zpty shell zsh -f -i
zpty -w shell 'stty rows 60 columns 200; PS1="> "; unsetopt beep'
zpty -w shell "path=(${(q)program_dir} \$path); fpath=(${(q)fpath_dir} \$fpath)"
zpty -w shell "autoload -Uz compinit && compinit -u -d ${(q)fpath_dir}/.zcompdump"
zpty -w shell 'show-buffer() { zle -I; print -r -- "BUFFER<$BUFFER>" }; zle -N show-buffer'
zpty -w shell 'bindkey "^X^B" show-buffer; print READY'
screen=''
# Reads what the shell shows until $1 is in it, from the point the last read left off.
expect() {
  local chunk deadline=$(( SECONDS + 30 ))
  while (( SECONDS < deadline )); do
    while zpty -rt shell chunk; do screen+=$chunk; done
    # Escape sequences and carriage returns out, so the text reads as it shows.
    screen=${screen//$'\e'\[[0-9;?]#[a-zA-Z]/}
    screen=${screen//$'\r'/}
    if [[ $screen == *"$1"* ]]; then
      screen=${screen#*"$1"}
      return 0
    fi
    sleep 0.05
  done
  return 1
}
expect READY || { print "missing: READY"; exit 1 }
while (( $# >= 2 )); do
  zpty -n -w shell $'\C-u'"$1"
  if expect "$2"; then
    print -r -- "found: $2"
  else
    print -r -- "missing: $2"
    print -r -- "screen: ${screen[-600,-1]}"
  fi
  shift 2
done
zpty -d shell
