#pragma once
// Gives the kit's visual components the app's look at launch, before any
// screen is made: interface-file localisation on, toast colours, animation
// names and button title, and the modal navigation bar's colours and close
// image. Run at every launch; running it again keeps localisation on.

class ApperanceDefineStartupTask {
public:
    ApperanceDefineStartupTask() = delete;
    static void install();
};
