// What must hold of a run's output over LDAP, beyond RequireSoundEnd's
// checks, measured against the entries that the server sent: each object's
// report line is that of an entry of its DN that the server sent, every value
// of it that entry's first value of the attribute (a value whose attribute
// description carries an option other than ";binary" is not the attribute's),
// as the attribute's syntax gives it; an object whose entry the server never
// sent has no report line; a listed object names an entry that the server
// sent; an object prints one report line or one message, and no control
// character that the server sent stands on standard output but inside a
// value of a report line (the messages' texts are the program's own, the
// listed names hold none).
#pragma once

#include <string>
#include <vector>

#include "fuzz/run_checks.h"
#include "fuzz/sent_entries.h"

struct LdapRunContext {
    std::vector<std::string> arguments;  // after the program's name
    std::string baseDn;                  // the tree URL's
};

void RequireLdapOutput(const LdapRunContext& context, const std::vector<PrintedObject>& objects,
                       const std::vector<SentEntry>& entries);
