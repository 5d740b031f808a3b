// Numeric fields given text: a word or a number with a word after it is
// said, with this file and the line; whole numbers in any form are not.
datablock WheeledVehicleTire(WordTyre)
{
   mass = lots;
   lateralRelaxation = "6k";
   staticFriction = 1.5e3;
   kineticFriction = " 3";
   restitution = -2;
   lateralForce = "";
   longitudinalForce = "+4";
   lateralDamping = ".5";
   longitudinalDamping = "1 ";
};
