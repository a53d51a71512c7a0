#pragma once
// The host's developer entry to the edge-detection comparison screen:
//   --dev-detect-compare IMAGE  opens the screen over the app with one row
//                               for IMAGE and waits for both results
//   --dev-detect-methods L,R    the methods (0..5) of the two columns

class DXCropDebugHostOption {
public:
    static constexpr const char* kCompareFlag = "--dev-detect-compare";
    static constexpr const char* kMethodsFlag = "--dev-detect-methods";
    // The most the host waits for the two results, in seconds of the run loop.
    static constexpr double kResultWaitSeconds = 120;
    // Adds both options to the host's developer options (once).
    static void install();
};
