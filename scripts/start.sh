#!/usr/bin/env bash
# Installs what is needed, builds the station and starts it in the demo working folder,
# with the slave simulator serving the demo's devices on a pseudo-terminal and the
# receiving server of the upload listening on 127.0.0.1.
#   --tcp   the simulator also serves the devices as a Modbus TCP server on
#           127.0.0.1:1502, and the station's port is tcp://127.0.0.1:1502
set -euo pipefail
tcp=
if [ "${1:-}" = --tcp ]; then
  tcp=127.0.0.1:1502
elif [ -n "${1:-}" ]; then
  echo "usage: $0 [--tcp]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
./scripts/install-deps.sh
./scripts/build.sh build

work=${STATION_WORKDIR:-$repo/demo-work}
line="$work/ttySIM1"
mkdir -p "$work/config"
if [ ! -f "$work/config/config.ini" ]; then
  cp demo/config.ini "$work/config/config.ini"
fi
# The demo's line is the simulator's, wherever the folder is and whatever port was opened last.
port_text=$line
if [ -n "$tcp" ]; then port_text=tcp://$tcp; fi
sed -i "0,/^port=.*/s||port=$port_text|" "$work/config/config.ini"

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

# Waits until the first line of a log file starts with a word; false after 10 s.
wait_for() {
  local file=$1 word=$2
  for _ in $(seq 100); do
    if [[ -s $file && $(head -n 1 "$file") == "$word"* ]]; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The simulator reads its commands from a named pipe, so that frames can be pushed onto
# the line by hand: echo "push AA 55 ..." > "$work/slave.ctl". This script holds the pipe
# open, so the simulator serves until the script ends.
ctl="$work/slave.ctl"
rm -f "$ctl" "$work/slave.out"
mkfifo "$ctl"
exec 3<>"$ctl"
"$repo/build/station-slave" --link "$line" --slave 1 --slave 2 \
  --map "$repo/demo/registers.map" --log "$work/slave.log" ${tcp:+--tcp "$tcp"} <&3 >"$work/slave.out" 2>&1 &
pids+=($!)
if ! wait_for "$work/slave.out" ready; then
  echo "the slave simulator did not start:" >&2
  cat "$work/slave.out" >&2
  exit 1
fi
echo "Simulator serving on $line${tcp:+ and tcp://$tcp} (requests logged in $work/slave.log, commands to $ctl)"

# The receiving server, on the port the demo's config names.
port=$(sed -n 's/^server_port=\([0-9]*\)\s*$/\1/p' "$work/config/config.ini" | head -n 1)
port=${port:-3003}
"$repo/build/station-receiver" --port "$port" >"$work/receiver.log" 2>&1 &
pids+=($!)
if wait_for "$work/receiver.log" listening; then
  echo "Receiver listening on 127.0.0.1:$port (what it receives: tail -f $work/receiver.log)"
else
  echo "the receiver did not start (is port $port taken?): $(cat "$work/receiver.log")" >&2
fi

cd "$work"
"$repo/build/station" 3>&-
