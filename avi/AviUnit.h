#pragma once
// Start-up and shutdown of the AVI picture: the picture format "AVI".

void RegisterAviUnit();
void UnregisterAviUnit();
