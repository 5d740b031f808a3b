// The ban list saved as a script and read back; an address that tries to end
// the string literal stays a string.
echo("--- test begins ---");
BanList::add(7, "IP:1.2.3.4:28000", -1);
BanList::add(8, "x\", 0); quit(); //", -1);
BanList::add(7, "IP:9.9.9.9:1", -1);
echo("7 banned from anywhere: " @ BanList::isBanned(7, "IP:5.5.5.5:1"));
echo("9 banned: " @ BanList::isBanned(9, "IP:1.2.3.4:28000"));
BanList::export("prefs/bans.cs");
%file = new FileObject();
%file.openForRead("prefs/bans.cs");
while (!%file.isEOF())
   echo("line: " @ %file.readLine());
%file.close();
%file.delete();
BanList::removeBan(7, "");
BanList::removeBan(8, "");
echo("after removal: " @ BanList::isBanned(7, "") @ BanList::isBanned(8, ""));
exec("prefs/bans.cs");
echo("restored: " @ BanList::isBanned(7, "") @ BanList::isBanned(8, ""));
%list = new BanList();
%list.removeBan(8, "");
echo("removed through an object: " @ BanList::isBanned(8, ""));
%list.delete();
echo("--- test ends ---");
quit();
