// KAVORINE: shows attribute values of an NDS Application object from a
// command line.
#include "cli/run.h"
#include "cli/standard_streams.h"
#include "directory/client/binding.h"

int main(int argc, char** argv)
{
    if (!OpenMissingStandardStreams())
        return 1;
    ClientOperations client{};
    if (!BindClientOperations(client))
        return 1;
    return RunKavorine(argc, argv, client);
}
