#pragma once
// Gives the kit's visual components the app's look at launch, before any
// screen is made: interface-file localisation on, toast colours, animation
// names and button title, and the modal navigation bar's colours and close
// image. Run once per launch (the first step is a switch).

class ApperanceDefineStartupTask {
public:
    ApperanceDefineStartupTask() = delete;
    static void install();
};
