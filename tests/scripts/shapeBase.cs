// Shape objects' script methods on server objects without a shape file;
// each row is an expression and the value it gives.
echo("--- test begins ---");
datablock ShapeBaseData(TestShapeData)
{
   maxDamage = 100;
   disabledLevel = 60;
   destroyedLevel = 90;
   maxEnergy = 50;
   cameraDefaultFov = 90;
   cameraMinFov = 10;
   cameraMaxFov = 100;
};
new ShapeBase(Box) { dataBlock = TestShapeData; };
new ShapeBase(Rider) { dataBlock = TestShapeData; };

function check(%expr)
{
   echo(%expr @ " => " @ eval("return " @ %expr @ ";"));
}

function run(%expr)
{
   eval(%expr @ ";");
   echo(%expr);
}

check("Box.isHidden()");
check("Box.playAudio(4, 0)");
check("Box.playAudio(0, Nothing)");
check("Box.stopAudio(-1)");
check("Box.playThread(7)");
check("Box.playThread(0, \"run\")");
check("Box.mountObject(Rider, 32)");
check("Box.getMountedObjectCount()");
check("Box.mountObject(Nothing, 0)");
check("Box.mountObject(Rider, 1)");
check("Rider.isMounted() SPC (Rider.getObjectMount() == Box.getId())");
check("Box.getMountedObjectNode(0) SPC Box.getMountedObjectNode(1)");
check("(Box.getMountNodeObject(1) == Rider.getId()) SPC Box.getMountNodeObject(2)");
check("Box.getMountedObject(5)");
check("Box.unmountObject(Rider)");
check("Rider.isMounted()");
check("Box.getSlotTransform(9)");
check("Box.getMuzzleVector(7) @ \";\" @ Box.getMuzzlePoint(7)");
check("Box.getMuzzleVector(0) @ \";\" @ Box.getMuzzlePoint(0)");
check("Box.getAIRepairPoint()");
check("Box.setVelocity(\"1 2\")");
check("Box.applyImpulse(\"0 0 0\", \"0 0 1\")");
check("Box.getEyeVector()");
check("Box.getEyePoint()");
run("Box.setDamageLevel(30)");
check("Box.getDamageLevel() SPC Box.getDamagePercent()");
check("Box.setDamageState(\"destroyed\")");
check("Box.getDamageState() SPC Box.isDestroyed() SPC Box.isDisabled() SPC Box.isEnabled()");
check("Box.setDamageState(\"broken\")");
check("Box.setDamageState(\"Enabled\")");
run("Box.setRepairRate(-5)");
check("Box.getRepairRate()");
run("Box.setRechargeRate(-2)");
check("Box.getRechargeRate()");
run("Box.setEnergyLevel(80)");
check("Box.getEnergyLevel() SPC Box.getEnergyPercent()");
check("Box.getControllingClient() SPC Box.getControllingObject()");
check("Box.canCloak()");
run("Box.setCloaked(true)");
check("Box.isCloaked()");
run("Box.setDamageFlash(3)");
check("Box.getDamageFlash()");
run("Box.setWhiteOut(3)");
check("Box.getWhiteOut()");
run("Box.setCameraFov(500)");
check("Box.getCameraFov()");
run("Box.setShapeName(\"Rover\")");
check("Box.getShapeName()");
run("Box.setShapeName(\"\\x01\" @ 999999)");
check("Box.getShapeName()");
run("Box.setSkinName(\"blue\")");
check("Box.getSkinName()");
run("Box.setSkinName(\"\\x01\" @ 999999)");
check("Box.getSkinName()");
run("Box.setSkinName(\"\")");
check("Box.getSkinName()");
run("Box.setHidden(true)");
check("Box.isHidden()");
echo("--- test ends ---");
quit();
