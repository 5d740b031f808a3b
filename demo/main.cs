// Start-up script of the bundled demo.
echo("Kestrova Games demo: the engine is running.");
quit();
