function Game::start(%this, %n)
{
   for (%i = 0; %i < %n; %i++)
      %this.count += %i % 3 ? 1 : 2;
   switch$ (%this.mode) { case "a" or "b": return 'tag'; default: return %this.count @ NL; }
}
package Mod { function Game::start(%this) { return Parent::start(%this, 2); } };
