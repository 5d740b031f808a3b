echo("other ran");
