// Saves a group of 2,000 objects into out/mission.mis over and over until
// killed; the hand-written lines around the markers must survive.
new SimGroup(Mission);
for (%i = 0; %i < 2000; %i++)
   Mission.add(new ScriptObject("Item" @ %i) { value = %i; text = "some text for item " @ %i; });
%generation = 0;
while (1)
{
   %generation++;
   Mission.generation = %generation;
   Mission.save("out/mission.mis");
}
