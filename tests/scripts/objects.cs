// A start-up script that creates objects, schedules a call and quits from
// it: the program must print from the scheduled call and exit with 0.
echo("--- test begins ---");
new SimGroup(Things)
{
   new ScriptObject(Apple)
   {
      colour = "red";
   };
   new ScriptObject(Pear);
};
echo("group holds " @ Things.getCount() @ " objects");
echo("apple is " @ Apple.colour @ ", class " @ Apple.getClassName() @ ", in group " @ (Apple.getGroup() == Things.getId()));

function ScriptObject::describe(%this, %what)
{
   return %this.getName() @ " is " @ %what;
}
echo(Pear.describe("green"));

function finish(%word)
{
   echo("scheduled call ran: " @ %word);
   Apple.delete();
   echo("apple exists: " @ isObject(Apple));
   echo("--- test ends ---");
   quit();
}
schedule(10, 0, finish, "done");
echo("waiting for the scheduled call");
