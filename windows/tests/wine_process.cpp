#include "wine_process.h"

#include <string_view>

extern char** environ;

namespace {

// The program under Wine in the tests' own prefix, with the settings that
// come from these tests alone, never from the caller's environment.
ProcessRun WineRun(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory)
{
    ProcessRun run{{"wine", program}, directory};
    run.command.insert(run.command.end(), arguments.begin(), arguments.end());
    run.notInherited = {"WINEPREFIX", "TMPDIR", "WINEDEBUG", "WINEDLLOVERRIDES", "DISPLAY", "WAYLAND_DISPLAY"};
    run.settings = {
        "WINEPREFIX=" KAVORINE_WINE_PREFIX,
        // The folder of the Wine server's socket, as make_wine_prefix.sh made it.
        "TMPDIR=" KAVORINE_WINE_TMPDIR,
        "WINEDEBUG=-all",
        // No Mono or Gecko installers, and no menu entries or file types
        // written to the user's home folder.
        "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
    };
    return run;
}

}  // namespace

ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory, const std::optional<std::string>& treeFile,
                           const std::optional<std::string>& input)
{
    ProcessRun run = WineRun(program, arguments, directory);
    run.notInherited.emplace_back("NWHOST_TREE");
    if (treeFile)
        run.settings.push_back("NWHOST_TREE=" + WindowsPath(*treeFile));
    run.standardInput = input;
    return RunProcess(run);
}

ProcessResult RunUnderWineWith(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& directory, const std::vector<std::string>& settings,
                               int secondsAllowed, const std::optional<std::string>& input)
{
    ProcessRun run = WineRun(program, arguments, directory);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view setting(*entry);
        const std::string_view name = setting.substr(0, setting.find('='));
        if (name.starts_with("LDAP") || name.starts_with("NWHOST_"))
            run.notInherited.emplace_back(name);
    }
    for (const std::string& setting : settings) {
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(run.settings, [&](const std::string& other) { return other.starts_with(name); });
        run.settings.push_back(setting);
    }
    run.secondsAllowed = secondsAllowed;
    run.standardInput = input;
    return RunProcess(run);
}

std::string WindowsLines(const std::string& text)
{
    std::string result;
    for (char character : text) {
        if (character == '\n')
            result += '\r';
        result += character;
    }
    return result;
}

std::string WindowsPath(const std::string& path)
{
    std::string result = "Z:" + path;
    for (char& character : result) {
        if (character == '/')
            character = '\\';
    }
    return result;
}
