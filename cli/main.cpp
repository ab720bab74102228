// KAVORINE: shows attribute values of an NDS Application object from a
// command line.
#include "cli/run.h"
#include "directory/client/binding.h"

int main(int argc, char** argv)
{
    ClientOperations client{};
    if (!BindClientOperations(client))
        return 1;
    return RunKavorine(argc, argv, client);
}
