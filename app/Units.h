#pragma once
// Start-up and shutdown of the picture classes, in the order the format
// registry depends on: gif, png, jpeg/jpg, avi after the platform's own.

void InitializeUnits();
// The reverse order of InitializeUnits.
void FinalizeUnits();
