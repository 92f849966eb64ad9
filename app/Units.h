#pragma once
// Start-up and shutdown of the picture classes, in the order the format
// registry depends on: gif, png, jpeg/jpg, avi (then any later engine) after
// the platform's own. The application and picdump both register through here.

void InitializeUnits();
// The reverse order of InitializeUnits.
void FinalizeUnits();
