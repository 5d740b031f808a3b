// Rewrites out/data.txt over and over until killed; every generation is
// 5,000 numbered lines and a closing line.
%file = new FileObject();
%generation = 0;
while (1)
{
   %generation++;
   %file.openForWrite("out/data.txt");
   for (%i = 0; %i < 5000; %i++)
      %file.writeLine("generation " @ %generation @ " line " @ %i);
   %file.writeLine("end of generation " @ %generation);
   %file.close();
}
