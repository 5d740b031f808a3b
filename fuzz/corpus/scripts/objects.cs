new ScriptGroup(Root) {
   new ScriptObject(Child : Proto, 1, "a") { field = "x\c1y"; list[1, 2] = 3; };
};
datablock ItemData(Gem) { shape = "~/gem.dts"; mass = 0.5; };
