#!/usr/bin/env bash
# Installs what is needed, builds the station and starts it in the demo working folder,
# with the slave simulator serving the demo's devices on a pseudo-terminal, the
# receiving server of the upload listening on 127.0.0.1 and, when mosquitto is installed
# and the config names a broker on 127.0.0.1, an MQTT broker there.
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
# The station and the demo's two tools only: the tests and benchmarks are test.sh's.
STATION_TARGETS="station station-service station-slave station-receiver" ./scripts/build.sh build

work=${STATION_WORKDIR:-$repo/demo-work}
line="$work/ttySIM1"
mkdir -p "$work/config"
if [ ! -f "$work/config/config.ini" ]; then
  cp demo/config.ini "$work/config/config.ini"
  # A fresh demo publishes when there is a broker to publish to.
  if command -v mosquitto >/dev/null; then
    sed -i 's/^;\(mqtt_broker=\|mqtt_topic=\)/\1/' "$work/config/config.ini"
  fi
fi
# The demo's line is the simulator's, wherever the folder is and whatever port was opened last.
port_text=$line
if [ -n "$tcp" ]; then port_text=tcp://$tcp; fi
sed -i "0,/^port=.*/s||port=$port_text|" "$work/config/config.ini"
# The typed values' demo beside it, for "Select file", on the same line.
[ -f "$work/config/typed-values.ini" ] || cp demo/typed-values.ini "$work/config/typed-values.ini"
sed -i "0,/^port=.*/s||port=$port_text|" "$work/config/typed-values.ini"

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

# The MQTT broker, when the config names one on this machine and nothing listens there
# yet (a broker of the system's own is used as it is).
broker=$(sed -n 's/^mqtt_broker=mqtt:\/\/\(127\.0\.0\.1\|localhost\)\(:\([0-9]*\)\)\{0,1\}\s*$/\3/p' "$work/config/config.ini" | head -n 1)
if grep -q '^mqtt_broker=mqtt://\(127\.0\.0\.1\|localhost\)' "$work/config/config.ini"; then
  mqtt_port=${broker:-1883}
  if ! command -v mosquitto >/dev/null; then
    echo "The config names an MQTT broker, but mosquitto is not installed (scripts/install-deps.sh)"
  elif (exec 4<>"/dev/tcp/127.0.0.1/$mqtt_port") 2>/dev/null; then
    echo "MQTT broker already listening on 127.0.0.1:$mqtt_port (see: mosquitto_sub -p $mqtt_port -t 'station/#' -v)"
  else
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest stdout\n' "$mqtt_port" \
      >"$work/mosquitto.conf"
    mosquitto -c "$work/mosquitto.conf" >"$work/broker.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
      if (exec 4<>"/dev/tcp/127.0.0.1/$mqtt_port") 2>/dev/null; then break; fi
      sleep 0.1
    done
    echo "MQTT broker on 127.0.0.1:$mqtt_port (what the station publishes: mosquitto_sub -p $mqtt_port -t 'station/#' -v)"
  fi
fi

cd "$work"
"$repo/build/station" 3>&-
