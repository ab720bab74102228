// Standard output and standard error of one run, caught in memory, and how
// much had been printed at any moment of the run.
#pragma once

#include <cstddef>
#include <string>

struct CapturedOutput {
    std::string printed;  // standard output
    std::string errors;   // standard error
};

void StartCapture();
std::size_t PrintedSoFar();  // bytes on standard output since StartCapture
CapturedOutput EndCapture();
