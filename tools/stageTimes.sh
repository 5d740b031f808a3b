# Stage times of the CI scripts, sourced by tools/test.sh and
# tools/test-windows.sh. "kg_stage NAME" ends the stage before it and starts
# NAME; a script's exit ends its last stage. The outermost script prints every
# stage's time when it ends, after a failure too. A script run from another
# adds its stages to the caller's list (KG_STAGE_TIMES names the file).

kg_stage_name=""
kg_stage_start=0

# Whole seconds since the epoch, rounded.
kg_now() {
   local micro=${EPOCHREALTIME/./}
   echo $(((micro + 500000) / 1000000))
}

kg_stage_end() {
   local status=${1:-0}
   [ -n "$kg_stage_name" ] || return 0
   local verdict=ok
   [ "$status" = 0 ] || verdict="failed (exit $status)"
   printf '%s\t%d\t%s\n' "$kg_stage_name" $(($(kg_now) - kg_stage_start)) "$verdict" >> "$KG_STAGE_TIMES"
   kg_stage_name=""
}

kg_stage() {
   kg_stage_end 0
   kg_stage_name=$1
   kg_stage_start=$(kg_now)
   echo "==== $1"
}

kg_print_stage_times() {
   local name seconds verdict total=0
   echo
   echo "Stage times:"
   while IFS=$'\t' read -r name seconds verdict; do
      printf '   %-20s %6d s  %3d min %02d s  %s\n' "$name" "$seconds" $((seconds / 60)) $((seconds % 60)) "$verdict"
      total=$((total + seconds))
   done < "$KG_STAGE_TIMES"
   printf '   %-20s %6d s  %3d min %02d s\n' "total" "$total" $((total / 60)) $((total % 60))
}

kg_stage_exit() {
   local status=$?
   kg_stage_end "$status"
   if [ -n "${kg_stage_owner:-}" ]; then
      kg_print_stage_times
      rm -f "$KG_STAGE_TIMES"
   fi
   return "$status"
}

if [ -z "${KG_STAGE_TIMES:-}" ]; then
   KG_STAGE_TIMES=$(mktemp "${TMPDIR:-/tmp}/kg-stage-times.XXXXXX")
   export KG_STAGE_TIMES
   kg_stage_owner=1
fi
trap kg_stage_exit EXIT
