#!/usr/bin/env bash
# Checks a built Debian package of the station: check-package.sh FILE.deb
# lintian without errors, the desktop entry and the metainfo validated, every file
# listed in the package, the packaged programs answering --version, --help and a
# wrong option without a display, and the service's unit accepted by systemd-analyze
# (skipped where there is none). Prints "package: N passed, N failed".
set -uo pipefail
deb=$(realpath "$1")
name=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
# The desktop entry, icon and metainfo share the identifier the desktop entry is named by.
desktop=$(find "$work/root/usr/share/applications" -name '*.desktop' 2>/dev/null | head -n 1)
app_id=$(basename "${desktop:-none.desktop}" .desktop)

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
    sed 's/^/    /' "$work/out"
  fi
}

# True when the command succeeds and prints nothing.
silent() {
  local output
  output=$("$@" 2>&1) || { printf '%s\n' "$output"; return 1; }
  [ -z "$output" ] || { printf '%s\n' "$output"; return 1; }
}

lintian_clean() {
  # Errors fail; warnings are shown but do not. Info tags are left out.
  lintian --fail-on error "$deb"
}

contents_complete() {
  local listed missing=0
  listed=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  for file in \
    /usr/bin/$name /usr/bin/$name-slave /usr/bin/$name-receiver \
    /usr/share/applications/$app_id.desktop \
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/man/man1/$name.1.gz /usr/share/man/man1/$name-slave.1.gz \
    /usr/share/man/man1/$name-receiver.1.gz \
    /usr/share/doc/$name/README.md /usr/share/doc/$name/copyright \
    /usr/share/doc/$name/changelog.gz /usr/share/doc/$name/examples/config.ini \
    /lib/systemd/system/$name@.service; do
    if ! grep -qxF "$file" <<<"$listed"; then
      echo "missing: $file"
      missing=1
    fi
  done
  return $missing
}

# Runs a packaged program where no window can open: no display, no such platform.
bare() {
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform "$work/root/usr/bin/$@"
}

version_answers() {
  local out
  out=$(bare "$name" --version) || return 1
  [ "$out" = "$name $version" ] || { echo "got: $out"; return 1; }
}

help_answers() {
  local out
  out=$(bare "$name" --help) || return 1
  grep -q -- '--workdir DIR' <<<"$out" || { printf '%s\n' "$out"; return 1; }
}

wrong_option_refused() {
  local status=0
  bare "$name" --no-such-option >"$work/stdout" 2>"$work/stderr" || status=$?
  [ "$status" -eq 2 ] || { echo "exit status $status"; return 1; }
  [ ! -s "$work/stdout" ] || { echo "printed on stdout:"; cat "$work/stdout"; return 1; }
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || { echo "stderr:"; cat "$work/stderr"; return 1; }
  grep -q "^$name: Unknown option 'no-such-option'" "$work/stderr" || { cat "$work/stderr"; return 1; }
}

tools_answer() {
  local tool out
  for tool in "$name-slave" "$name-receiver"; do
    out=$(bare "$tool" --help) || return 1
    [[ $out == usage:* ]] || { printf '%s\n' "$out"; return 1; }
  done
}

man_pages_render() {
  local page warnings
  for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || return 1
    [ -z "$warnings" ] || { echo "$page: $warnings"; return 1; }
  done
}

# The unit as installed, its program the packaged one and its man page the packaged one:
# systemd-analyze checks that both are there.
unit_verifies() {
  local unit=$work/units/$name@.service
  mkdir -p "$work/units"
  sed "s|/usr/bin/$name |$work/root/usr/bin/$name |" "$work/root/lib/systemd/system/$name@.service" >"$unit"
  grep -q "^ExecStart=$work/root/usr/bin/$name --headless " "$unit" || { echo "no ExecStart with --headless"; return 1; }
  MANPATH=$work/root/usr/share/man systemd-analyze verify "$unit"
}

check "lintian without errors" lintian_clean
check "desktop entry valid" silent desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
check "metainfo valid" appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
check "contents hold every file" contents_complete
check "$name --version" version_answers
check "$name --help" help_answers
check "$name with an unknown option" wrong_option_refused
check "tools answer --help" tools_answer
check "man pages render without warnings" man_pages_render
if command -v systemd-analyze >/dev/null; then
  check "systemd unit verifies" unit_verifies
else
  echo "skipped: systemd unit verifies (no systemd-analyze)"
fi

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
