#pragma once
// The temporary-file folder of the home tools: <Caches>/temp.

#include <string>

class DXFileTempPath {
public:
    static std::string path();
    static void createIfNeeded();
};
