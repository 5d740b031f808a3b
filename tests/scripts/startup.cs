// What the program sets up before the start-up script runs: the global
// action map is on the active action map set, the platform functions are
// registered and the main-loop variables are bound to the engine's values.
echo("--- test begins ---");
echo("maps active: " @ ActiveActionMapSet.getCount());
echo("global map active: " @ ActiveActionMapSet.isMember(GlobalActionMap) @ ", first " @
     ActiveActionMapSet.getObject(0).getName());
// Without a window there is nothing to lock; an unregistered function would
// print "Unknown command".
lockMouse(1);
lockMouse(0);
// A bound integer keeps only the whole part; a plain variable the text.
$Video::numTexelsLoaded = "12.75";
echo("texels loaded: " @ $Video::numTexelsLoaded);
$timeAdvance = "5.5";
echo("time advance: " @ $timeAdvance);
$timeAdvance = 0;
// A map pushed by script goes above the global one.
new ActionMap(ScriptMap);
ScriptMap.push();
echo("maps active: " @ ActiveActionMapSet.getCount() @ ", top " @ ActiveActionMapSet.getObject(1).getName());
ScriptMap.pop();
// The material property map is there before any script makes one.
echo("material map: " @ MaterialPropertyMap.getClassName() @ ", in the root group " @
     (MaterialPropertyMap.getGroup() == RootGroup.getId()));
echo("material mapping: " @ addMaterialMapping("rock", "sound: 1"));
echo("--- test ends ---");
quit();
