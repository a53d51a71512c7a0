#pragma once
// Registers the engine's kernel functions with the filter framework under
// their kernel names (once per process; safe from any thread).

void DXRegisterEngineKernels();
