// Top-level statements of an executed file: each message names this file
// and the statement's line, from the script and again from its compiled form.
noSuchArenaFunction(1);
NoSuchArenaObject.go();
strlen();
datablock StaticShapeData(ArenaBoxData)
{
   shapeFile = "art/nothing.dts";
};
ArenaGroup.add(new Trigger(ArenaTrigger) { polyhedron = "0 0 0 1 0 0 0 -1 0 0 0 1"; });
alxPlay(ArenaMissingSound);
