// export writes preference files only to paths the program may write.
echo("--- test begins ---");
$pref::a = 1;
$pref::b = "two";
export("$pref::*", "prefs/out.cs");
echo("written: " @ isFile("prefs/out.cs"));
export("$pref::*", "../escape.cs");
echo("outside written: " @ isFile("../escape.cs"));
$pref::a = 5;
exec("prefs/out.cs");
echo("read back: " @ $pref::a @ " " @ $pref::b);
echo("--- test ends ---");
quit();
