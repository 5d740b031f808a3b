// The HTTPS object against a plain HTTP server this script runs itself on
// 127.0.0.1 with a TCP object: a body line by line, an error status, and the
// header lines and body a post carries. Each request starts when the one
// before has ended.
function giveUp()
{
   echo("timed out");
   quit();
}
schedule(60000, 0, "giveUp");

new TCPObject(HttpsScriptServer);
for (%i = 0; %i < 20 && !$port; %i++)
{
   %candidate = getRandom(40000, 59999);
   if (HttpsScriptServer.listen(%candidate))
      $port = %candidate;
}
echo("--- test begins ---");
echo("listening: " @ ($port > 0));

function HttpsScriptServer::onConnectRequest(%this, %address, %tag)
{
   $servedRequest = $servedAgent = $servedHeader = "";
   new TCPObject(HttpsScriptServed, %tag);
}

// Answers once the request's header lines are in; the body of a post is the
// line after them.
function HttpsScriptServed::onLine(%this, %line)
{
   if (%this.seenBlank)
   {
      %this.answer("200 OK", $servedRequest @ "|" @ $servedAgent @ "|" @ $servedHeader @ "|" @ %line @ "\n");
      return;
   }
   if (%line $= "")
   {
      %this.seenBlank = true;
      if ($step $= "lines")
         %this.answer("200 OK", "first\r\nsecond\r\n\r\nlast");
      else if ($step $= "missing")
         %this.answer("404 Not Found", "no such page\n");
      return;
   }
   // The two clients of the platforms put the header lines in different
   // orders.
   if (getSubStr(%line, 0, 5) $= "POST ")
      $servedRequest = %line;
   else if (getSubStr(%line, 0, 11) $= "User-Agent:")
      $servedAgent = %line;
   else if (getSubStr(%line, 0, 4) $= "X-A:")
      $servedHeader = %line;
}

function HttpsScriptServed::answer(%this, %status, %body)
{
   %this.send("HTTP/1.1 " @ %status @ "\r\nContent-Length: " @ strlen(%body) @ "\r\nConnection: close\r\n\r\n",
              %body);
   %this.schedule(0, "delete");
}

new HTTPSObject(HttpsScriptClient);

function HttpsScriptClient::onConnected(%this)
{
   echo($step @ ": connected");
}

function HttpsScriptClient::onLine(%this, %line)
{
   echo($step @ ": line \"" @ %line @ "\"");
}

function HttpsScriptClient::onHTTPError(%this, %code)
{
   echo($step @ ": HTTP error " @ %code);
   $step = "post";
   %this.post("http", "127.0.0.1", "/form", $port, "a=1&b=2\n", "X-A: 1\r\n");
}

function HttpsScriptClient::onConnectFailed(%this)
{
   echo($step @ ": connect failed");
   quit();
}

function HttpsScriptClient::onDisconnect(%this)
{
   echo($step @ ": disconnected");
   if ($step $= "lines")
   {
      $step = "missing";
      %this.get("http", "127.0.0.1", "/missing", $port);
      return;
   }
   echo("--- test ends ---");
   quit();
}

$step = "lines";
HttpsScriptClient.get("HTTP", "127.0.0.1", "/lines", $port);
