#pragma once
// The program: initialise the units, bring up the application titled
// "Glintara", create the star window, run until it closes, and finalise.

int GlintaraMain(int argc, char** argv);
