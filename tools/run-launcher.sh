#!/usr/bin/env bash
# Installs what is missing, builds the launcher (release build) and runs it
# in a fresh install folder made from demo/launcher/, against the project's
# own stand-in web service on 127.0.0.1 (demo/launcher/service/). Its
# preferences and patcher.log go to the install folder's documents/.
# Without a display the launcher logs in with the demo account by itself,
# saves its screen while it checks for updates, and this prints where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target PlayKestrovaGames

install=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-launcher.XXXXXX")
cp -r demo/launcher/data "$install/data"
mkdir -p "$install/documents"

service=demo/launcher/service
python3 "$service/webService.py" --accounts "$service/accounts.txt" --port-file "$install/webService.port" \
   > /dev/null 2> "$install/webService.log" &
service_pid=$!
trap 'kill "$service_pid" 2> /dev/null || true' EXIT
for _ in $(seq 100); do
   [ -s "$install/webService.port" ] && break
   sleep 0.1
done
if [ ! -s "$install/webService.port" ]; then
   echo "tools/run-launcher.sh: the stand-in web service did not start (see $install/webService.log)." >&2
   exit 1
fi
port=$(cat "$install/webService.port")

headless=1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
   headless=0
fi
if [ "$headless" = 1 ]; then
   # The demo account goes in through the launcher's one-shot settings file,
   # not the command line, where other users could read it.
   account=$(awk '$3 == "active" { print $1, $2; exit }' "$service/accounts.txt")
   settings="$install/documents/KestrovaGames/launchersettings.dat"
   mkdir -p "$(dirname "$settings")"
   (umask 077; printf -- '-username %s\r\n-password %s\r\n' $account > "$settings")
else
   echo "Log in with an account of $service/accounts.txt (e.g. demo)."
fi

cd "$install"
status=0
XDG_DOCUMENTS_DIR="$install/documents" "$OLDPWD/$build/PlayKestrovaGames" -webserver "127.0.0.1:http:$port" \
   || status=$?
shot=screenshots/launcherScreen.png
if [ "$headless" = 1 ]; then
   if [ "$status" = 0 ] && [ -f "$shot" ]; then
      echo "Picture of the launcher screen: $install/$shot"
   else
      echo "tools/run-launcher.sh: the launcher left no picture (exit code $status)." >&2
      [ "$status" = 0 ] && status=1
   fi
fi
exit "$status"
