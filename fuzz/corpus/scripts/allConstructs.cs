$a = 1; $b = 2.5; $c = "text"; $d = 'tagged'; $e = -$a; $f = !$c; $g = ~$a;
      $h[1] = $a[2, 3]; $h[$a] = "x"; $h[$a] += 2; $h[1]++; $i = $j = 3; $k -= 1; $l <<= 2; $m |= 4;
      $n = $a @ $b SPC $c TAB $d NL $e; $o = $a $= $b; $p = $a !$= "q"; $q = $a ? "x" : 3.5;
      $r = ($a && $b) || (!$c && $d); $s = $a % 3 ^ 4 & 5 | 6 << 1 >> 2; $t = $a < $b == $c >= $d;
      $u = $a != $b <= $c > $d; $v = obj.field; $w = %o.f[1, 2].g; %o.x = 1; %o.y[3] = "z"; %o.z *= 2;
      %o.w[1]--; %o.list = { 1, 2, 3 }; $x = "0" + "abc" * true; $y = 1.5 | 0; $z = -"2" @ 3;
      echo("a", 1, 2.5, $a); Foo::bar(); Parent::baz(1); %o.method($a, "b"); (%o).other().third();
      new ScriptObject(Name : Proto, 1, "two") { a = 1; b[2] = "c"; datablock = 3;
         new ScriptGroup(Child) { new ScriptObject(); }; new SimSet(); };
      %obj = new (%class)(%name);
      datablock DataClass(DataName : ParentData) { field = 1; other[1] = "x"; };
      if ($a) $b = 1; else if ($c == 2) { $d = 3; } else $e = 4;
      if ("abc") $x = 1;
      while ($i < 10) { $i++; if ($i == 5) continue; if ($i == 8) break; }
      do { $j--; } while ($j > 0)
      for ($i = 0; $i < 3; $s = $s @ "x") { $t = $t + 1; }
      for (;;) { break; }
      switch ($a) { case 1 or 2: $b = "one"; case 3: $b = "three"; default: $b = "other"; }
      switch$ ($s) { case "a": $r = 1; case "b" or "c": $r = 2; }
      break; continue;
      function plain() { }
      function withArgs(%a, %b, $global, %unused)
      {
         %c = %a + %b * 2.25 - "1.5";
         for (%i = 0; %i < %a; %i++)
         {
            if (%i % 2) continue;
            %c = %c @ %i;
            while (%c > 100) { %c /= 2; break; }
         }
         switch (%c) { case 1: return "one"; default: return %c; }
         return;
      }
      function Space::method(%this, %arg) { %this.value = %arg; return %this.value @ %this.other[1]; }
      package Pack
      {
         function plain() { return Parent::plain(); }
         function Space::method(%this) { break; return; }
      };
