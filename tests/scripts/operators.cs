// Operators, calls, tracing, data blocks, tagged strings and runaway
// recursion, run by the game program.
echo("--- test begins ---");
echo("7 % 3 = " @ 7 % 3);
echo("-1 >> 28 = " @ -1 >> 28);
echo("abc $= ABC: " @ ("abc" $= "ABC"));
echo("3 && 5 = " @ (3 && 5));
echo("5 % 0 = " @ 5 % 0);
$m = 9;
$m %= 0;
echo("9 %= 0 gives " @ $m);

function foo()
{
   echo("foo was called");
   return 1;
}
echo("2 || foo() = " @ (2 || foo()));

function count21(%a1, %a2, %a3, %a4, %a5, %a6, %a7, %a8, %a9, %a10, %a11, %a12, %a13, %a14, %a15,
                 %a16, %a17, %a18, %a19, %a20, %a21)
{
   return "a20=" @ %a20 @ " a21=" @ %a21;
}
echo(count21(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21));

function traced(%n, %s)
{
   return %n @ %s;
}
trace(1);
traced(1, "a");
trace(0);

datablock SimDataBlock(FirstBlock)
{
   speed = 3;
};
datablock SimDataBlock(FirstBlock)
{
   speed = 4;
};
echo("re-declared speed: " @ FirstBlock.speed);
datablock ScriptObject(FirstBlock)
{
   speed = 5;
};
echo("speed after the refused re-declaration: " @ FirstBlock.speed);

function tagged()
{
   return 'hello';
}
$first = getTag(tagged());
$second = getTag(tagged());
echo("tag registered once: " @ ($first $= $second) @ " " @ ($first > 0));

function down(%n)
{
   if (%n <= 0)
      return 0;
   return down(%n - 1) + 1;
}
$depth = down(100000);
echo("still running after the runaway recursion");
echo("--- test ends ---");
quit();
