// Step 2: data blocks and shapes. A data block holds what objects of one
// kind share (the shape file, how they behave); an object names its data
// block and adds its own place. The sign's shape, art/scene/sign.dts, is
// written by the demo's shape writer tools/makeDemoShape.cpp; it has a
// cyclic sequence "Spin" that turns its orange block.
exec("01-mission.cs");

datablock StaticShapeData(SignData)
{
   shapeFile = "art/scene/sign.dts";
};

MissionGroup.add(new StaticShape(Sign)
{
   dataBlock = SignData;
   position = "0 30 0";
});
// Thread 0 plays the shape's sequence "Spin" for ever.
Sign.playThread(0, "Spin");

// A shape without a data block of its own: a TSStatic draws a shape file
// and collides with it, and does nothing else.
MissionGroup.add(new TSStatic(Gem)
{
   shapeName = "art/scene/gem.dts";
   position = "-4 26 0.5";
   scale = "2 2 2";
});

// The camera looks at the sign from the valley.
Overview.setTransform("-4 12 4 1 0 0 0.05");

function shapesShow()
{
   echo("--- test begins ---");
   echo("Sign: " @ Sign.getClassName() @ " of data block " @ Sign.getDataBlock().getName() @
        " at " @ Sign.getPosition());
   echo("Gem: " @ Gem.getClassName() @ " of " @ Gem.shapeName);
   echo("mission objects: " @ MissionGroup.getCount());
   waitUntil("onClient(Sign) && onClient(Gem)", shapesDone);
}

function shapesDone()
{
   savePicture("02-shapes");
   echo("--- test ends ---");
   quit();
}

if (startedAs("02-shapes.cs"))
   startGame(shapesShow);
