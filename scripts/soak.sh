#!/bin/bash
# The crash soak: kills the program with SIGKILL at random moments during the start-up merge of
# pending entries, the index rebuild (menu choice 9) and a diskette library run, starts it again
# up to the main menu, and checks the collection after each kill with the program's own readers
# (build/soakcheck): every entry in the catalogue exactly once with its memo texts intact, the
# lookup indexes matching the table, and every diskette image written so far a clean FAT12 disk
# (fsck.fat). The last line reads "N kills, L lost, D doubled, B damaged".
#
# Usage: scripts/soak.sh BUILD          (SOAK_KILLS kills, 100 by default; SOAK_SEED for the
#                                        random moments; SOAK_KEEP=1 keeps the collection)
set -u
BUILD=$(cd "${1:-build}" && pwd)
KILLS=${SOAK_KILLS:-100}
RANDOM=${SOAK_SEED:-$$}
BATCH=1500
DIR=$(mktemp -d /tmp/soak.XXXXXX)
SOCKET="$DIR.tmux"
export LANG=C.UTF-8

tmx() { tmux -S "$SOCKET" "$@"; }

cleanup() {
  tmx kill-server 2>/dev/null
  rm -f "$SOCKET"
  [ "${SOAK_KEEP:-0}" = 1 ] && echo "collection kept in $DIR" || rm -rf "$DIR"
}
trap cleanup EXIT

# The program in a terminal of 80 x 25, started in the collection.
start() {
  tmx kill-server 2>/dev/null
  tmx -f /dev/null new-session -d -s soak -x 80 -y 25 "cd '$DIR' && exec ./catshell"
}

screen_has() { tmx capture-pane -p -t soak 2>/dev/null | grep -qF "$1"; }

# Waits up to $2 seconds (default 120) for a text on the screen.
wait_for() {
  local limit=$(( ${2:-120} * 20 ))
  for ((i = 0; i < limit; i++)); do
    screen_has "$1" && return 0
    sleep 0.05
  done
  return 1
}

kill_program() {
  local pid
  pid=$(tmx display -p -t soak '#{pane_pid}' 2>/dev/null)
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  sleep 0.05
  tmx kill-server 2>/dev/null
}

# Random sleep of 0 .. $1 milliseconds.
nap() { sleep "$(printf '0.%03d' $(( RANDOM % ($1 + 1) )))"; }

"$BUILD/demogen" "$DIR" >/dev/null || { echo "demogen failed"; exit 1; }
cp -p "$BUILD/catshell" "$DIR/catshell"
scripts/install-tools.sh "$BUILD" "$DIR"
# A first start builds the indexes; then the catalogue as it is becomes the base.
start
wait_for "Enter selection:" || { echo "the program did not reach its menu"; exit 1; }
tmx send-keys -t soak Escape
sleep 0.3
tmx kill-server 2>/dev/null
"$BUILD/soakcheck" setup "$DIR" || exit 1

given=0
lost=0 doubled=0 damaged=0
for ((k = 1; k <= KILLS; k++)); do
  scenario=$(( RANDOM % 3 ))
  case $scenario in
    0)  # the start-up merge of a new batch of pending entries
      "$BUILD/soakcheck" pending "$DIR" $((given + 1)) $BATCH >/dev/null || exit 1
      given=$((given + BATCH))
      start
      nap 600
      ;;
    1)  # the index rebuild
      start
      wait_for "Enter selection:"
      tmx send-keys -t soak 9
      nap 400
      ;;
    2)  # a diskette library run onto drive A:, formatting each diskette
      start
      wait_for "Enter selection:"
      tmx send-keys -t soak -l "╚"
      wait_for "Enter Selection:" 10
      tmx send-keys -t soak -l "35HD"
      tmx send-keys -t soak Enter Enter
      sleep 0.2
      tmx send-keys -t soak -l "063094A"
      tmx send-keys -t soak Enter
      tmx send-keys -t soak -l "Y1"
      tmx send-keys -t soak Enter
      tmx send-keys -t soak -l "YN"
      # A key at each "Insert new disk(s)" prompt as it comes, for a random time.
      for ((d = RANDOM % 25; d > 0; d--)); do
        sleep 0.15
        tmx send-keys -t soak x
      done
      nap 150
      ;;
  esac
  kill_program
  # The next start completes what was cut short (or takes it back) and reaches the menu.
  start
  if ! wait_for "Enter selection:" 300; then
    echo "kill $k: the program did not reach its menu after the restart"
    tmx capture-pane -p -t soak
    damaged=$((damaged + 1))
  fi
  tmx send-keys -t soak Escape
  sleep 0.3
  tmx kill-server 2>/dev/null
  read -r _ l _ d _ b < <("$BUILD/soakcheck" verify "$DIR" $given 2> "$DIR/soak.err")
  [ -s "$DIR/soak.err" ] && { echo "kill $k (scenario $scenario):"; sed 's/^/  /' "$DIR/soak.err"; }
  lost=$((lost + ${l:-1})); doubled=$((doubled + ${d:-0})); damaged=$((damaged + ${b:-1}))
  for img in "$DIR"/DISKETTES/*/*.IMG; do
    [ -f "$img" ] || continue
    # An image never formatted holds no boot sector yet: nothing has been written to it.
    [ "$(od -An -tx1 -j510 -N2 "$img" | tr -d ' ')" = "55aa" ] || continue
    if ! fsck.fat -n "$img" >/dev/null 2>&1; then
      echo "kill $k: $img is not a clean FAT12 disk"
      damaged=$((damaged + 1))
    fi
  done
  images=$(ls "$DIR"/DISKETTES/*/*.IMG 2>/dev/null | wc -l)
  echo "kill $k: $(echo merge rebuild library | cut -d' ' -f$((scenario + 1))), $images diskette images, $given pending entries given"
  # The diskettes of a run are not needed again: a fresh drive for the next one.
  rm -rf "$DIR/DISKETTES"
done
echo "$KILLS kills, $lost lost, $doubled doubled, $damaged damaged"
[ $((lost + doubled + damaged)) = 0 ]
