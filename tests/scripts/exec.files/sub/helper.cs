echo("helper ran from " @ $Con::File @ " with root " @ $Con::Root);
$helperRuns++;
