// Start-up script of the launcher: settings defaults, then the network
// check, login, password reminder and version check of data/webService.cs.
// The launcher runs this file before it reads its command line, and calls
// CheckNetwork_tryAgain once its screen is built.

setSaveGameDirectory("KestrovaGames");
// Shown in the corner of the launcher's screen.
setGameVersionString("Kestrova Games Launcher 1.0 (demo)");

// Where the web service answers until "-webserver" says otherwise.
$RankServer::server = "127.0.0.1";
$RankServer::protocol = "http";
$RankServer::port = 80;
$pref::allowGameToLaunch = false;

exec("./webService.cs");

function onExit()
{
   echo("Launcher finished.");
}

// "-compile": compile the launcher's scripts and stop.
function compileMode()
{
   compile("data/checkNetwork.cs");
   compile("data/webService.cs");
   quit();
}

function showWebsite()
{
   gotoWebPage("http://www.kestrovagames.com/");
}

// The display device calls this after every mode change.
function resetCanvas()
{
   if (isObject(Canvas))
      Canvas.repaint();
}
