// The word filter's script functions.
echo("--- test begins ---");
echo("spaced out: " @ filterString("you b.i-t ch!", "*"));
echo("digits: " @ containsBadWords("SH1T") @ containsBadWords("wh0re"));
echo("accented: " @ containsBadWords("c\xDCnt"));
echo("extension refused: " @ addBadWord("bitches"));
echo("dash refused: " @ addBadWord("foo-bar"));
echo("new word: " @ addBadWord("zonk") @ " " @ filterString("a ZONK", "#"));
%masked = filterString("zonk", "");
echo("empty replacement masks: " @ (%masked !$= "zonk") @ " " @ strlen(%masked));
echo("--- test ends ---");
quit();
