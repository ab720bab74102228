#include "wine_process.h"

ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory, const std::optional<std::string>& treeFile,
                           const std::optional<std::string>& input)
{
    ProcessRun run{{"wine", program}, directory};
    run.command.insert(run.command.end(), arguments.begin(), arguments.end());
    // These settings come from these tests alone, never from the caller's environment.
    run.notInherited = {"WINEPREFIX", "TMPDIR", "WINEDEBUG", "WINEDLLOVERRIDES", "NWHOST_TREE", "DISPLAY",
                        "WAYLAND_DISPLAY"};
    run.settings = {
        "WINEPREFIX=" KAVORINE_WINE_PREFIX,
        // The folder of the Wine server's socket, as make_wine_prefix.sh made it.
        "TMPDIR=" KAVORINE_WINE_TMPDIR,
        "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree,mshtml=",
    };
    if (treeFile)
        run.settings.push_back("NWHOST_TREE=" + WindowsPath(*treeFile));
    run.standardInput = input;
    return RunProcess(run);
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
