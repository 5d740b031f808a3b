// exec and compile: compiled files are written once and used afterwards,
// $Pref::ignoreDSOs runs the text, mission files are never compiled, and a
// script in the working folder gets its compiled file there too.
echo("--- test begins ---");
echo("first exec: " @ exec("sub/helper.cs"));
echo("compiled file written: " @ isFile("sub/helper.cs.dso"));
echo("second exec: " @ exec("sub/helper.cs"));
$Pref::ignoreDSOs = 1;
echo("exec ignoring compiled files: " @ exec("sub/helper.cs"));
$Pref::ignoreDSOs = 0;
echo("runs: " @ $helperRuns);
echo("mission exec: " @ exec("level.mis"));
echo("mission compiled: " @ isFile("level.mis.dso"));
echo("working folder exec: " @ exec("local.cs"));
echo("missing exec: " @ exec("missing.cs"));
echo("no extension exec: " @ exec("noExtension"));
echo("compile: " @ compile("sub/other.cs") @ " " @ isFile("sub/other.cs.dso"));
echo("exec compiled only: " @ exec("sub/other.cs"));
echo("--- test ends ---");
quit();
