// Client half of the control-object test: reports whether its control
// object is the ghost the server names and how many ghosts it holds.
setNetPort(0);

function clientCmdCheck(%step, %index)
{
   %ghost = ServerConnection.resolveGhostID(%index);
   echo("control is " @ %step @ ": " @ (%ghost != 0 && ServerConnection.getControlObject() == %ghost));
   echo("ghosts " @ ServerConnection.getGhostsActive());
   if (%step $= "eye")
      commandToServer('Switch');
   else
   {
      ServerConnection.delete("done");
      schedule(300, 0, "quit");
   }
}

function GameConnection::onConnectionError(%this, %text)
{
   echo("connection error " @ %text);
   quit();
}

new GameConnection(ServerConnection);
ServerConnection.connect("IP:127.0.0.1:" @ $Game::argv2);

// A connection the server does not answer, lets fall silent or ends ends
// this program: it waits for the server's events, never for a span of time.
function GameConnection::onConnectRequestTimedOut(%this)
{
   echo("client gave up: no answer from the server");
   quit();
}

function GameConnection::onConnectionTimedOut(%this)
{
   echo("client gave up: the server fell silent");
   quit();
}

function GameConnection::onConnectionDropped(%this, %reason)
{
   echo("client gave up: dropped " @ %reason);
   quit();
}
