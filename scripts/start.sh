#!/usr/bin/env bash
# Installs what is needed, builds the station and starts it in the demo working folder,
# with the slave simulator serving the demo's devices on a pseudo-terminal.
set -euo pipefail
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
sed -i "0,/^port=.*/s||port=$line|" "$work/config/config.ini"

# The simulator serves as long as its input stays open; it also ends with this script.
coproc SLAVE { exec "$repo/build/station-slave" --link "$line" --slave 1 --slave 2 \
  --map "$repo/demo/registers.map" --log "$work/slave.log"; }
slave_pid=$SLAVE_PID
trap 'kill "$slave_pid" 2>/dev/null || true' EXIT
if ! read -r -t 10 ready <&"${SLAVE[0]}" || [[ $ready != ready* ]]; then
  echo "the slave simulator did not start" >&2
  exit 1
fi
echo "Simulator serving on $line (requests logged in $work/slave.log)"

cd "$work"
"$repo/build/station"
