# The launcher's write check, an sh script under the name the launcher runs.
# Prints "Access is denied." when the installation (its folder, the game's
# folder and temp/) cannot be written to.
for folder in . Kestrova temp; do
   [ -d "$folder" ] || continue
   probe="$folder/.writeCheck.$$"
   if (: > "$probe") 2> /dev/null; then
      rm -f "$probe"
   else
      echo "Access is denied."
      exit 1
   fi
done
exit 0
