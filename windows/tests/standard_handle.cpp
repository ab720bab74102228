// Runs a program with a standard output handle that is not valid, as a
// parent process may give one, and ends with the program's exit code:
//   STDHAND none | invalid | unnamed PROGRAM [ARGUMENT...]
// none is no handle (NULL), invalid INVALID_HANDLE_VALUE, unnamed a handle
// value that names no object of the process. Standard input and error are
// this program's own.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    HANDLE output = nullptr;
    if (argc < 3 || (std::strcmp(argv[1], "none") != 0 && std::strcmp(argv[1], "invalid") != 0
                     && std::strcmp(argv[1], "unnamed") != 0)) {
        std::fputs("usage: STDHAND none | invalid | unnamed PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "invalid") == 0)
        output = INVALID_HANDLE_VALUE;
    else if (std::strcmp(argv[1], "unnamed") == 0)
        output = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FF0));
    // The arguments hold no quotation mark: each is quoted as it stands.
    std::string commandLine;
    for (int argument = 2; argument < argc; ++argument)
        commandLine += std::string(argument == 2 ? "\"" : " \"") + argv[argument] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "STDHAND: %s cannot be started (error %lu)\n", argv[2], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
