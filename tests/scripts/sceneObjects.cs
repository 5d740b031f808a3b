// Scene objects and the container functions as the game program's scripts
// see them before any world object exists: placement through the methods
// and the "Transform" fields, and queries that find nothing.
echo("--- test begins ---");
new SceneObject(Placed);
echo("new box: " @ Placed.getWorldBox() @ " | scale " @ Placed.getScale());
Placed.setScale("2");
echo("one scale value: " @ Placed.getScale());
Placed.setScale("1 1 1");

// Fields in degrees, methods in radians.
Placed.rotation = "0 0 -1 90";
echo("rotation field: " @ Placed.rotation);
%forward = Placed.getForwardVector();
echo("forward x " @ mFloor(getWord(%forward, 0) + 0.5) @ " y " @ mFloor(getWord(%forward, 1) + 0.5));
%angle = getWord(Placed.getTransform(), 6);
echo("angle in radians rounds to " @ mFloor(%angle * 100 + 0.5) / 100);
Placed.setTransform("1 2 3");
echo("position only: " @ Placed.getPosition() @ ", rotation kept: " @ Placed.rotation);
// A field write lands in the transform; the world box follows at the next
// transform change (or inspector apply).
Placed.position = "4 5 6";
echo("position field: " @ Placed.getPosition());
echo("box centre: " @ Placed.getWorldBoxCenter() @ " | object box " @ Placed.getObjectBox());

echo("ray: " @ containerRayCast("0 -5 0", "0 5 0", -1));
echo("ray with exempt: " @ containerRayCast("0 -5 0", "0 5 0", -1, Placed));
echo("nan ray: " @ containerRayCast("nan -5 0", "0 5 0", -1));
echo("box empty: " @ containerBoxEmpty(-1, "0 0 0", 5));
echo("box empty with two radii: " @ containerBoxEmpty(-1, "0 0 0", 5, 2));
initContainerRadiusSearch("0 0 0", 100, -1);
echo("search: " @ containerSearchNext() @ " " @ containerSearchNext() @ " dist " @ containerSearchCurrDist() @ " " @ containerSearchCurrRadiusDist());
echo("--- test ends ---");
quit();
