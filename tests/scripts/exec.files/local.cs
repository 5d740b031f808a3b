echo("script in the working folder ran");
