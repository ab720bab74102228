// The password asked for at the console on Windows: CONIN$ and CONOUT$, never
// standard input or output, which may be a file or a pipe. Echo is off while
// the line is typed, and the console's mode comes back however the read ends:
// Ctrl-C or Ctrl-Break during it puts the mode back first, then ends the
// program as either would have ended it.
#include <windows.h>

#include <string_view>

#include "nwclient/ldap/settings/password_line.h"
#include "nwclient/ldap/settings/system_settings.h"
#include "nwclient/ldap/shown_text.h"
#include "nwclient/ldap/wldap32/wide_text_win32.h"

namespace {

// The room for the typed line, in UTF-16 code units: a password of
// kPasswordLimit bytes of UTF-8 is at most as many units, then its CR LF. A
// line that fills the room without its end is longer than a password may be.
constexpr std::size_t kLineUnits = kPasswordLimit + 2;

// The console's input and its mode before echo was turned off, for the
// control handler, which Windows runs on a thread of its own.
HANDLE askedInput = INVALID_HANDLE_VALUE;
DWORD modeBefore = 0;

// Ctrl-C or Ctrl-Break while the password is asked for: the console's mode
// is put back, and the program ends as either ends it. Any other event (the
// console closed, a logoff) goes on to the next handler once the mode is back.
BOOL WINAPI PutModeBack(DWORD event)
{
    SetConsoleMode(askedInput, modeBefore);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

// The console's input or output (CONIN$, CONOUT$), opened by its name;
// INVALID_HANDLE_VALUE after `problem` says why it cannot be.
HANDLE OpenConsole(const wchar_t* name, std::string& problem)
{
    const HANDLE console = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        problem = Utf8Text(name) + ": " + WindowsError(GetLastError());
    return console;
}

void WriteToConsole(HANDLE output, std::string_view text)
{
    const std::wstring wide = WideText(text);
    DWORD written = 0;
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// One line typed at the console, read into `units` (kLineUnits of room), its
// line end taken off; `length` is its length, or more than the room where it
// did not fit. A longer line is still read to its end, into the same room,
// so that none of it is left for whatever reads the console next (the shell,
// as a command). False after `error` holds why the read failed.
bool ReadConsoleLine(HANDLE input, wchar_t* units, std::size_t& length, DWORD& error)
{
    length = 0;
    std::size_t kept = 0;
    for (;;) {
        if (kept == kLineUnits)
            kept = 0;
        DWORD got = 0;
        SetLastError(ERROR_SUCCESS);
        const BOOL read = ReadConsoleW(input, units + kept, static_cast<DWORD>(kLineUnits - kept), &got, nullptr);
        error = GetLastError();
        // Ctrl-C ends the read so, and Windows starts the control handler,
        // which ends the program: the console is read again in the meantime,
        // so that nothing more is written first.
        if (error == ERROR_OPERATION_ABORTED)
            continue;
        if (!read)
            return false;
        kept += got;
        length += got;
        if (got == 0 || units[kept - 1] == L'\n')
            break;
    }
    if (length > kLineUnits)
        return true;
    if (length > 0 && units[length - 1] == L'\n')
        --length;
    if (length > 0 && units[length - 1] == L'\r')
        --length;
    return true;
}

// The password of the line read into `units`, as UTF-8 in `password` (its
// first kPasswordLimit bytes); the fault that keeps it from being one, if any.
LineFault PasswordOfLine(const wchar_t* units, std::size_t length, Secret& password)
{
    if (length > kLineUnits)
        return LineFault::TooLong;
    std::size_t size = 0;
    const std::string_view bytes(reinterpret_cast<const char*>(units), length * sizeof(wchar_t));
    const LineFault fault = Utf8OfUtf16(bytes, password.data(), size);
    password.Resize(fault == LineFault::None ? size : 0);
    return fault;
}

// The password asked for at the console, its mode `mode`: the prompt, then
// the line read with echo off.
AskedPassword AskAtConsole(HANDLE input, HANDLE output, DWORD mode, const char* user, Secret& password,
                           std::string& problem)
{
    // The UTF-8 first, then the UTF-16 line that it is made of.
    if (std::string why; !password.Reserve(kPasswordLimit + kLineUnits * sizeof(wchar_t), why)) {
        problem = "cannot ask for the password: " + why;
        return AskedPassword::Refused;
    }
    auto* const units = reinterpret_cast<wchar_t*>(password.data() + kPasswordLimit);
    askedInput = input;
    modeBefore = mode;
    SetConsoleCtrlHandler(PutModeBack, TRUE);
    if (!SetConsoleMode(input, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT)) {
        problem = "cannot turn off the console's echo: " + WindowsError(GetLastError());
        SetConsoleCtrlHandler(PutModeBack, FALSE);
        return AskedPassword::Refused;
    }
    WriteToConsole(output, "Password for " + ShownText(user) + ": ");
    std::size_t length = 0;
    DWORD error = ERROR_SUCCESS;
    const bool read = ReadConsoleLine(input, units, length, error);
    SetConsoleMode(input, mode);
    SetConsoleCtrlHandler(PutModeBack, FALSE);
    // The typed line's end was not shown either.
    WriteToConsole(output, "\r\n");
    const LineFault fault = read ? PasswordOfLine(units, length, password) : LineFault::None;
    WipeBytes(reinterpret_cast<char*>(units), kLineUnits * sizeof(wchar_t));
    if (read && fault == LineFault::None)
        return AskedPassword::Read;
    if (!read)
        problem = "cannot read the password at the console: " + WindowsError(error);
    else
        problem = "the password typed at the console " + LineFaultWords(fault);
    password.Wipe();
    return AskedPassword::Refused;
}

}  // namespace

AskedPassword AskForPassword(const char* user, Secret& password, std::string& problem)
{
    const HANDLE input = OpenConsole(L"CONIN$", problem);
    if (input == INVALID_HANDLE_VALUE)
        return AskedPassword::NoTerminal;
    AskedPassword asked = AskedPassword::NoTerminal;
    if (const HANDLE output = OpenConsole(L"CONOUT$", problem); output != INVALID_HANDLE_VALUE) {
        if (DWORD mode = 0; GetConsoleMode(input, &mode))
            asked = AskAtConsole(input, output, mode, user, password, problem);
        else
            problem = "CONIN$: " + WindowsError(GetLastError());
        CloseHandle(output);
    }
    CloseHandle(input);
    return asked;
}
