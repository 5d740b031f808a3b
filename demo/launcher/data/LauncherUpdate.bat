# Installs a launcher update, an sh script under the name the launcher runs.
# The launcher starts it from data/ with the web service's server, protocol
# and port, then quits; the update it fetched waits in ../temp/.
cd .. || exit 1
# The old launcher is quitting: give it a moment.
sleep 2
for file in temp/*; do
   [ -f "$file" ] || continue
   mv -f "$file" "./${file#temp/}" || exit 1
done
if [ -f ./PlayKestrovaGames ]; then
   chmod u+x ./PlayKestrovaGames
   exec ./PlayKestrovaGames -webserver "$1:$2:$3"
fi
exit 0
