// The launcher's exchange with the web service: plain text over HTTP(S).
//
//   GET  /launcher/ping     "status OK"
//   POST /launcher/login    body: user name, newline, password;
//                           "status OK|NOUSERNAME|WRONGUSERNAME|INACTIVE|NOTAUTHORIZED",
//                           then "contentPacks <list>" and "patching <bool>"
//   GET  /launcher/version  "repository <location>^<version>"
//   POST /launcher/remind   body: user name; "status OK|WRONGUSERNAME"
//
// Every answer line is "<key> <value>"; a request object keeps the values
// as its fields value[<key>]. The password travels only in a POST body and
// is never echoed.

// Starts a request on a fresh object of the given name; the name's
// onDisconnect runs when the answer is complete.
function launcherRequest(%name, %verb, %uri, %port, %body)
{
   if (isObject(%name))
      %name.delete();
   %request = new HTTPSObject(%name);
   %request.failed = false;
   if (%verb $= "POST")
      %request.post($RankServer::protocol, $RankServer::server, %uri, %port, %body);
   else
      %request.get($RankServer::protocol, $RankServer::server, %uri, %port);
}

// The callbacks every request object shares.
function launcherRequestLine(%this, %line)
{
   %key = firstWord(%line);
   if (%key !$= "")
      %this.value[%key] = restWords(%line);
}

function launcherRequestFailed(%this, %why)
{
   if (%this.failed)
      return;
   %this.failed = true;
   echo("Web service request failed: " @ %why);
   // The service cannot be reached: the network-failed page.
   CheckNetwork_PortDetectionDone(false, "");
}

// ---- network check ----------------------------------------------------------

function CheckNetwork_tryAgain()
{
   // The command line's port is kept: a retry sets $RankServer::port to -1.
   if ($RankServer::port > 0)
      $CheckNetwork::port = $RankServer::port;
   updateLauncherVersionCheckPort($RankServer::protocol, $CheckNetwork::port);
   launcherRequest(NetworkCheckRequest, "GET", "/launcher/ping", $CheckNetwork::port, "");
   // Without a display nobody can click: stop after a while whatever happens.
   if (isOffscreenDisplay() && !isEventPending($CheckNetwork::watchdog))
      $CheckNetwork::watchdog = schedule(30000, 0, launcherHeadlessGiveUp);
}

function NetworkCheckRequest::onLine(%this, %line) { launcherRequestLine(%this, %line); }
function NetworkCheckRequest::onConnectFailed(%this) { launcherRequestFailed(%this, "no connection"); }
function NetworkCheckRequest::onDNSFailed(%this) { launcherRequestFailed(%this, "unknown host"); }
function NetworkCheckRequest::onHTTPError(%this, %code) { launcherRequestFailed(%this, "HTTP " @ %code); }

function NetworkCheckRequest::onDisconnect(%this)
{
   if (%this.failed)
      return;
   if (%this.value["status"] !$= "OK")
   {
      launcherRequestFailed(%this, "unexpected answer");
      return;
   }
   $RankServer::port = $CheckNetwork::port;
   echo("Network check passed.");
   showLoginPage(true);
}

// ---- login ------------------------------------------------------------------------

function loginToLauncher()
{
   %user = loginUsernameTextEdit.getValue();
   %password = loginPasswordTextEdit.getValue();
   if (%user $= "")
   {
      showDialogPage("DIALOG_NOUSERNAME");
      return;
   }
   if (%password $= "")
   {
      showDialogPage("DIALOG_NOPASSWORD");
      return;
   }
   $LoggedIn_username = %user;
   $LoggedIn_password = %password;
   showDialogPage("DIALOG_LOGGINGIN");
   launcherRequest(LoginRequest, "POST", "/launcher/login", $RankServer::port, %user NL %password);
}

function LoginRequest::onLine(%this, %line) { launcherRequestLine(%this, %line); }
function LoginRequest::onConnectFailed(%this) { launcherRequestFailed(%this, "no connection"); }
function LoginRequest::onDNSFailed(%this) { launcherRequestFailed(%this, "unknown host"); }
function LoginRequest::onHTTPError(%this, %code) { launcherRequestFailed(%this, "HTTP " @ %code); }

function LoginRequest::onDisconnect(%this)
{
   if (%this.failed)
      return;
   %status = %this.value["status"];
   echo("Login answer: " @ %status);
   if (%status $= "OK")
   {
      $LoggedIn_contentPacks = %this.value["contentPacks"];
      $LoggedIn_patchingEnabled = %this.value["patching"];
      launcherLoginSuccessful();
   }
   else if (%status $= "NOUSERNAME")
      showDialogPage("DIALOG_NOUSERNAME");
   else if (%status $= "INACTIVE")
      showDialogPage("DIALOG_WRONGPASSWORD");
   else if (%status $= "NOTAUTHORIZED")
      showDialogPage("DIALOG_NOTAUTHORIZED");
   else
      showDialogPage("DIALOG_WRONGUSERNAME");
}

// ---- password reminder ------------------------------------------------------------

function sendPasswordReminder()
{
   %user = forgotUsernameTextEdit.getValue();
   if (%user $= "")
   {
      showDialogPage("DIALOG_NOUSERNAME");
      return;
   }
   launcherRequest(ReminderRequest, "POST", "/launcher/remind", $RankServer::port, %user);
}

function ReminderRequest::onLine(%this, %line) { launcherRequestLine(%this, %line); }
function ReminderRequest::onConnectFailed(%this) { launcherRequestFailed(%this, "no connection"); }
function ReminderRequest::onDNSFailed(%this) { launcherRequestFailed(%this, "unknown host"); }
function ReminderRequest::onHTTPError(%this, %code) { launcherRequestFailed(%this, "HTTP " @ %code); }

function ReminderRequest::onDisconnect(%this)
{
   if (%this.failed)
      return;
   if (%this.value["status"] $= "OK")
   {
      echo("Password reminder sent.");
      showLoginPage(false);
   }
   else
      showDialogPage("DIALOG_WRONGUSERNAME");
}

// ---- version check ----------------------------------------------------------------

function checkLauncherVersion()
{
   showDialogPage("DIALOG_CHECKINGUPDATES");
   launcherRequest(VersionRequest, "GET", "/launcher/version", $RankServer::port, "");
}

function VersionRequest::onLine(%this, %line) { launcherRequestLine(%this, %line); }
function VersionRequest::onConnectFailed(%this) { launcherRequestFailed(%this, "no connection"); }
function VersionRequest::onDNSFailed(%this) { launcherRequestFailed(%this, "unknown host"); }
function VersionRequest::onHTTPError(%this, %code) { launcherRequestFailed(%this, "HTTP " @ %code); }

function VersionRequest::onDisconnect(%this)
{
   if (%this.failed)
      return;
   CheckNetwork_PortDetectionDone(true, %this.value["repository"]);
   // Without a display: a picture of the screen as it checks for updates,
   // and a watch on the update, which may take longer than the start did.
   if (isOffscreenDisplay())
   {
      cancel($CheckNetwork::watchdog);
      schedule(500, 0, launcherHeadlessShot);
      launcherHeadlessWatch();
   }
}

// ---- runs without a display -----------------------------------------------------------

function launcherHeadlessShot()
{
   if ($launcherHeadlessShotTaken)
      return;
   $launcherHeadlessShotTaken = true;
   // Without a mouse the cursor rests at the top left, over the first
   // letter of the title line: move it to the empty bottom right corner.
   Canvas.setCursorPos(630, 470);
   Canvas.repaint();
   screenShot("screenshots/launcherScreen.png", "PNG");
   echo("Saved the launcher screen to screenshots/launcherScreen.png");
}

// The launcher ends by itself when it starts the game or its own update;
// on a page that waits for a click nobody can give, stop.
function launcherHeadlessWatch()
{
   %title = "";
   if (dialogTitle.isVisible())
      %title = dialogTitle.getText();
   if (strpos(%title, "Can't Connect") >= 0 || strpos(%title, "Update Failed") >= 0 ||
       strpos(%title, "Write Access Denied") >= 0 || strpos(%title, "Network Connection Failed") >= 0)
   {
      launcherHeadlessShot();
      echo("The update stopped on the page: " @ StripMLControlChars(%title));
      quit();
      return;
   }
   schedule(250, 0, launcherHeadlessWatch);
}

function launcherHeadlessGiveUp()
{
   echo("The launcher did not reach the update check; stopping.");
   quit();
}
