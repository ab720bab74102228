// The sample tree built into the program from examples/sample-tree.json,
// served when no tree file is named.
#pragma once

#include <cstddef>
#include <memory>

#include "nwclient/object_source.h"

extern const unsigned char kSampleTreeText[];
extern const std::size_t kSampleTreeSize;

// The objects of the sample tree, parsed when an operation first asks for
// one, so that a run that reads nothing (the usage screen, an argument
// error) does not pay for it. The sample tree scripts no faults.
std::unique_ptr<ObjectSource> MakeSampleTreeSource();
