#pragma once

// Prints the usage screen.
void PrintUsage();
