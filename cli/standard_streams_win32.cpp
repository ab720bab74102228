// On Windows nothing needs opening: a handle that the process is given is
// never numbered in place of a standard one, and the C runtime marks its
// standard descriptors open even where a stream has no valid handle (none
// given, one closed or naming nothing), giving that stream a handle or
// descriptor that no write goes to: each write fails with EBADF, so the run
// ends with status 1 and its line, as the tests under Wine show for each of
// these handles.
#include "cli/standard_streams.h"

bool OpenMissingStandardStreams()
{
    return true;
}
