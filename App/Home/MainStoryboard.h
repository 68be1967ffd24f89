#pragma once
// Registers the scenes of the storyboard "Main_iPhone" (the side menu "leftView", the home
// scene "mainViewController" and the stand-ins of the other rows) and the stand-in nib screens.
void registerMainStoryboard();
