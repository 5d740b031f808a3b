#!/usr/bin/env bash
# Installs what is missing, builds the launcher and the game (release build)
# and runs the launcher in a fresh install folder made from demo/launcher/,
# against the project's own stand-in web service (demo/launcher/service/) on
# 127.0.0.2 and an rsync daemon on 127.0.0.1 at the same port, which serves
# the demo game (its scripts, art and program) as the update. Preferences
# and patcher.log go to documents/ beside the install folder: the launcher
# mounts every .dat file under its folder as an archive, so the user's
# documents (launchersettings.dat) must lie outside it.
# Without a display the launcher logs in with the demo account by itself,
# saves its screen while it checks for updates, brings Kestrova/ up to date
# and starts the game there, which saves its screens; this prints where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh run

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_TESTS=OFF
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target PlayKestrovaGames KestrovaGames

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-launcher.XXXXXX")
install="$work/install"
documents="$work/documents"
mkdir -p "$install" "$documents"
cp -r demo/launcher/data "$install/data"
cp demo/launcher/writeCheck.bat "$install/"
find "$install/data" -name '*.dso' -delete

# The update: the launcher's own files as installed (so only the game is
# fetched), and the demo game with its program.
module="$work/module"
mkdir -p "$module/Launcher"
cp -r "$install/data" "$install/writeCheck.bat" "$module/Launcher/"
cp -r demo/main.cs demo/ui demo/art demo/topics "$module/"
find "$module" -name '*.dso' -delete
cp "$build/KestrovaGames" "$module/KestrovaGames"

# One port free on both loopback addresses: the tool's --port is the web
# service's port.
port=$(python3 -c '
import socket
for _ in range(50):
    first, second = socket.socket(), socket.socket()
    try:
        first.bind(("127.0.0.1", 0))
        port = first.getsockname()[1]
        second.bind(("127.0.0.2", port))
    except OSError:
        continue
    finally:
        first.close()
        second.close()
    print(port)
    break
')
if [ -z "$port" ]; then
   echo "tools/run-launcher.sh: no port free on both 127.0.0.1 and 127.0.0.2." >&2
   exit 1
fi

printf 'use chroot = no\nuid = %s\ngid = %s\n[kestrova]\npath = %s\nread only = yes\n' \
   "$(id -u)" "$(id -g)" "$module" > "$work/rsyncd.conf"
# A session of its own: stopping it also ends the connections it forked.
setsid rsync --daemon --no-detach --address=127.0.0.1 --port="$port" --config="$work/rsyncd.conf" \
   --log-file="$work/rsyncd.log" > /dev/null 2>&1 &
daemon_pid=$!

service=demo/launcher/service
python3 "$service/webService.py" --accounts "$service/accounts.txt" --host 127.0.0.2 --port "$port" \
   --repository "127.0.0.1::kestrova^1" --port-file "$work/webService.port" \
   > /dev/null 2> "$work/webService.log" &
service_pid=$!
trap 'kill "$service_pid" 2> /dev/null || true; kill -9 "-$daemon_pid" 2> /dev/null || true' EXIT
ready=0
for _ in $(seq 100); do
   if [ -s "$work/webService.port" ] && rsync --port="$port" 127.0.0.1:: > /dev/null 2>&1; then
      ready=1
      break
   fi
   sleep 0.1
done
if [ "$ready" = 0 ]; then
   echo "tools/run-launcher.sh: the stand-in web service or the rsync daemon did not start (see $work)." >&2
   exit 1
fi

headless=1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
   headless=0
fi
if [ "$headless" = 1 ]; then
   # The demo account goes in through the launcher's one-shot settings file,
   # not the command line, where other users could read it.
   account=$(awk '$3 == "active" { print $1, $2; exit }' "$service/accounts.txt")
   settings="$documents/KestrovaGames/launchersettings.dat"
   mkdir -p "$(dirname "$settings")"
   (umask 077; printf -- '-username %s\r\n-password %s\r\n' $account > "$settings")
else
   echo "Log in with an account of $service/accounts.txt (e.g. demo)."
fi

cd "$install"
status=0
# "-bwlimit 0": no limit on the loopback (the launcher's default is 150 KB/s).
XDG_DOCUMENTS_DIR="$documents" "$OLDPWD/$build/PlayKestrovaGames" -webserver "127.0.0.2:http:$port" \
   -bwlimit 0 || status=$?
shot=screenshots/launcherScreen.png
if [ "$headless" = 1 ]; then
   if [ "$status" = 0 ] && [ -f "$shot" ]; then
      echo "Picture of the launcher screen: $install/$shot"
   else
      echo "tools/run-launcher.sh: the launcher left no picture (exit code $status)." >&2
      [ "$status" = 0 ] && status=1
   fi
   # The launcher brought Kestrova/ up to date, started the game there and
   # quit; the game saves its screens and quits too.
   game="$install/Kestrova/screenshots/questionScreen.png"
   for _ in $(seq 600); do
      [ -f "$game" ] && ! pgrep -f "$install/Kestrova/KestrovaGames" > /dev/null && break
      sleep 0.1
   done
   if [ -f "$game" ]; then
      echo "Pictures of the updated game: $install/Kestrova/screenshots/"
   else
      echo "tools/run-launcher.sh: the updated game left no picture (see $documents/KestrovaGames/patcher.log)." >&2
      [ "$status" = 0 ] && status=1
   fi
fi
exit "$status"
