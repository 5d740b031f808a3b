#!/usr/bin/env bash
# Starts a script that rewrites a file in a loop, kills the program with
# SIGKILL at a random moment, and checks that the file is either the old one
# or a complete new one: never empty, never cut short, never a mix. Twenty
# tries for a FileObject writer and twenty for an object save.
#    killDuringWrite.sh <program> <work folder>
set -u
program=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
tries=${KILL_TRIES:-20}
# Seconds after the writing began within which the kill falls.
killWindow=${KILL_WINDOW:-1.5}
# Start-up limit in polls of a tenth of a second: a minute.
startLimit=600
failures=0

# Old or complete: the old text exactly, or 5,000 lines of one generation in
# order followed by its closing line.
check_data() {
   local file=$1
   [ -f "$file" ] || { echo "missing"; return 1; }
   if cmp -s "$file" "$work/oldData.txt"; then echo "old"; return 0; fi
   tr -d '\r' < "$file" | awk '
      NR == 1 { if (!match($0, /^generation [0-9]+ line 0$/)) exit 1; split($0, w, " "); g = w[2] }
      NR <= 5000 { if ($0 != "generation " g " line " (NR - 1)) exit 1; next }
      NR == 5001 { if ($0 != "end of generation " g) exit 1; next }
      { exit 1 }
      END { if (NR != 5001) exit 1 }' && { echo "new"; return 0; }
   echo "damaged ($(wc -c < "$file") bytes, last line: $(tail -n 1 "$file" | tr -d '\r' | cut -c1-60))"
   return 1
}

# Old or complete: the hand-written lines around one whole group of 2,000.
check_mission() {
   local file=$1
   [ -f "$file" ] || { echo "missing"; return 1; }
   if cmp -s "$file" "$work/oldMission.mis"; then echo "old"; return 0; fi
   local text
   text=$(tr -d '\r' < "$file")
   if [ "$(head -n 1 <<< "$text")" = "// written by hand, before" ] &&
      [ "$(tail -n 1 <<< "$text")" = "// written by hand, after" ] &&
      [ "$(grep -c '^//--- OBJECT WRITE BEGIN ---$' <<< "$text")" = 1 ] &&
      [ "$(grep -c '^//--- OBJECT WRITE END ---$' <<< "$text")" = 1 ] &&
      [ "$(grep -c '^   new ScriptObject(Item[0-9]*) {$' <<< "$text")" = 2000 ] &&
      [ "$(tail -n 3 <<< "$text" | head -n 1)" = "};" ]; then
      echo "new"; return 0
   fi
   echo "damaged ($(wc -c < "$file") bytes)"
   return 1
}

run_tries() {
   local script=$1 target=$2 checker=$3
   local try folder pid delay verdict old waited status news=0 cut=0
   for ((try = 1; try <= tries; try++)); do
      folder=$work/$script.$try
      rm -rf "$folder"
      mkdir -p "$folder/out"
      cp "$here/$script" "$folder/"
      if [ "$target" = data.txt ]; then old=$work/oldData.txt; else old=$work/oldMission.mis; fi
      cp "$old" "$folder/out/$target"
      (cd "$folder" && exec "$program" "$script" > output.txt 2>&1) &
      pid=$!
      # Start-up takes one to two seconds in a sanitizer build under load: the
      # moment is drawn from the writing, which has begun once the first
      # replacement's temporary file or a new file shows. A generation takes
      # tens of milliseconds; the kill falls within the next few dozen.
      waited=0
      until compgen -G "$folder/out/.$target.*.tmp" > /dev/null || ! cmp -s "$folder/out/$target" "$old"; do
         kill -0 "$pid" 2> /dev/null || break
         if [ "$waited" -ge "$startLimit" ]; then
            echo "$script try $try: no writing began within $((startLimit / 10)) s"
            break
         fi
         sleep 0.1
         waited=$((waited + 1))
      done
      delay=$(awk -v seed="$RANDOM$try" -v most="$killWindow" 'BEGIN { srand(seed); printf "%.3f", rand() * most }')
      sleep "$delay"
      # A program that ended by itself (a crash, a sanitizer's report) may
      # still be there to signal until it is waited for: its status tells.
      kill -KILL "$pid" 2> /dev/null
      wait "$pid" 2> /dev/null
      status=$?
      if [ "$status" != 137 ]; then
         echo "$script try $try: the program ended by itself with $status:"; cat "$folder/output.txt"
         failures=$((failures + 1))
         continue
      fi
      verdict=$($checker "$folder/out/$target") || failures=$((failures + 1))
      [ "$verdict" = new ] && news=$((news + 1))
      # A replacement cut short leaves its hidden temporary file.
      if compgen -G "$folder/out/.$target.*.tmp" > /dev/null; then
         cut=$((cut + 1))
         verdict="$verdict, killed while writing"
      fi
      echo "$script try $try: killed ${delay}s into the writing: $verdict"
      rm -rf "$folder"
   done
   if [ "$news" = 0 ] || [ "$cut" = 0 ]; then
      echo "$script: $news tries reached a new file, $cut were killed while writing; the test proved nothing"
      failures=$((failures + 1))
   fi
}

mkdir -p "$work"
printf 'old line 1\r\nold line 2\r\n' > "$work/oldData.txt"
printf '// written by hand, before\r\n//--- OBJECT WRITE BEGIN ---\r\nnew SimGroup(Mission) {\r\n};\r\n//--- OBJECT WRITE END ---\r\n// written by hand, after\r\n' > "$work/oldMission.mis"
run_tries fileObjectWriter.cs data.txt check_data
run_tries objectSaver.cs mission.mis check_mission
if [ "$failures" != 0 ]; then
   echo "$failures failed tries"
   exit 1
fi
rm -rf "$work"
echo "every killed writer left the old file or a complete new one"
