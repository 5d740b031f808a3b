// TCP and HTTP objects against a server this script runs itself on
// 127.0.0.1: lines, a chunked HTTP answer and a binary download saved to a
// file. Each step starts when the one before has disconnected.
function giveUp()
{
   echo("timed out");
   quit();
}
schedule(60000, 0, "giveUp");

new TCPObject(WebServer);
for (%i = 0; %i < 20 && !$port; %i++)
{
   %candidate = getRandom(40000, 59999);
   if (WebServer.listen(%candidate))
      $port = %candidate;
}
// After the listening attempts, which print their binding lines.
echo("--- test begins ---");
echo("listening: " @ ($port > 0));
$server = "127.0.0.1:" @ $port;

// The server answers each connection according to the step under way.
function WebServer::onConnectRequest(%this, %address, %tag)
{
   $peerAddress = getSubStr(%address, 0, 13);
   if ($step $= "lines")
   {
      %served = new TCPObject(LineServed, %tag);
      %served.send("hello\r\n", "world");
      %served.delete();
   }
   else if ($step $= "http")
      new TCPObject(HttpServed, %tag);
   else if ($step $= "binary")
   {
      %served = new TCPObject(BinaryServed, %tag);
      %served.send("01234", "56789");
      %served.delete();
   }
}

function HttpServed::onLine(%this, %line)
{
   if ($request $= "")
      $request = %line;
   if (%line !$= "")
      return;
   %this.send("HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n\r\n");
   %this.send("4\r\nab\nc\r\n", "3\r\nd\r\n\r\n", "0\r\n\r\n", "ignored\n");
   %this.schedule(0, "delete");
}

// Step 1: lines.
function LineClient::onConnected(%this)
{
   echo("lines: connected");
}

function LineClient::onLine(%this, %line)
{
   echo("lines: line " @ %line);
}

function LineClient::onDisconnect(%this)
{
   echo("lines: disconnected; the server saw " @ $peerAddress);
   %this.schedule(0, "delete");
   $step = "http";
   new HTTPObject(HttpClient);
   HttpClient.get($server, "/data-file", "q=a b");
}

// Step 2: HTTP.
function HttpClient::onLine(%this, %line)
{
   echo("http: line " @ %line);
}

function HttpClient::onDisconnect(%this)
{
   echo("http: disconnected; request " @ $request);
   %this.schedule(0, "delete");
   $step = "binary";
   new TCPObject(BinaryClient);
   BinaryClient.setBinarySize(10);
   BinaryClient.connect($server);
}

// Step 3: a download into a file.
function BinaryClient::onDownloadProgress(%this, %percent)
{
   $progress = %percent;
}

function BinaryClient::onDownloadComplete(%this)
{
   echo("binary: complete at " @ $progress);
   echo("binary: saved " @ %this.saveBufferToFile("downloads/data.bin"));
   echo("binary: outside the tree " @ %this.saveBufferToFile("../data.bin"));
   %file = new FileObject();
   %file.openForRead("downloads/data.bin");
   echo("binary: file " @ %file.readLine());
   %file.delete();
}

function BinaryClient::onDisconnect(%this)
{
   echo("binary: disconnected");
   echo("--- test ends ---");
   quit();
}

$step = "lines";
new TCPObject(LineClient);
LineClient.connect($server);
