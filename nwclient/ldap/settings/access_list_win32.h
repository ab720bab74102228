// Whether a password file's access list keeps it to its user: the user,
// SYSTEM and the Administrators may read or change it, nobody else may, and
// no entry is of a type that could let somebody else in unseen.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

// Why the access list `access` (null: none, which lets everybody in) does
// not keep a file to `user`, in words that follow the file's name; nothing
// when it does.
std::optional<std::string> AccessListProblem(const ACL* access, PSID user);

// The TOKEN_USER of the user who runs the program, whose SID the check
// takes for `user`, copied into `user`; false when it cannot be read.
bool RunningUser(std::unique_ptr<char[]>& user);
