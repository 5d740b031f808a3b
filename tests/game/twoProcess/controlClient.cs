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

exec("clientGivesUp.cs");
