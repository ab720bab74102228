#include "wine_process.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include <unistd.h>

extern char** environ;

namespace {

// The root that holds this lane's Wine; empty: this machine's own.
constexpr std::string_view kWineRoot = KAVORINE_WINE_ROOT;

// A command of this lane's Wine (wine, wineserver) in `directory`.
ProcessRun LaneRun(std::vector<std::string> command, const std::string& directory)
{
    if (!kWineRoot.empty()) {
        // chroot starts in the root's /: the command goes to its folder first.
        command.insert(command.begin(),
                       {"chroot", std::string(kWineRoot), "sh", "-c", "cd \"$0\" && exec \"$@\"", directory});
    }
    return {command, directory};
}

// The lane's Wine in the tests' own prefix, with the settings that come
// from these tests alone, never from the caller's environment.
void SetLaneSettings(ProcessRun& run)
{
    run.notInherited = {"WINEPREFIX",      "TMPDIR",          "WINEDEBUG",      "WINEDLLOVERRIDES",
                        "DISPLAY",         "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME",
                        "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_STATE_HOME"};
    run.settings = {
        "WINEPREFIX=" KAVORINE_WINE_PREFIX,
        // The folder of the Wine server's socket, as wine_prefix.sh made it.
        "TMPDIR=" KAVORINE_WINE_TMPDIR,
        "WINEDEBUG=-all",
        // No Mono or Gecko installers, and no menu entries or file types
        // written to the user's home folder.
        "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
        // Caches and settings (fontconfig's font caches) in the build
        // folder, as wine_prefix.sh made them, never in the user's home.
        "XDG_CACHE_HOME=" KAVORINE_WINE_XDG "/cache",
        "XDG_CONFIG_HOME=" KAVORINE_WINE_XDG "/config",
        "XDG_DATA_HOME=" KAVORINE_WINE_XDG "/data",
        "XDG_STATE_HOME=" KAVORINE_WINE_XDG "/state",
    };
    // Wine 10 keeps its server's socket there, and fails without it.
    if (!kWineRoot.empty())
        run.settings.push_back("XDG_RUNTIME_DIR=/run/user/" + std::to_string(getuid()));
}

// `producer`, where given, is a shell command whose output the program
// reads as its standard input; `redirections`, where given, a shell's
// redirections of the program's descriptors.
ProcessRun WineRun(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory, const std::optional<std::string>& producer = std::nullopt,
                   const std::optional<std::string>& redirections = std::nullopt)
{
    std::vector<std::string> command = {"wine", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (producer)
        command.insert(command.begin(), {"sh", "-c", *producer + " | exec \"$0\" \"$@\""});
    if (redirections)
        command.insert(command.begin(), {"sh", "-c", "exec \"$0\" \"$@\" " + *redirections});
    ProcessRun run = LaneRun(command, directory);
    SetLaneSettings(run);
    return run;
}

// The run with these settings in place of the lane's and none of this
// process's LDAP* or NWHOST_* settings.
ProcessResult RunWithSettings(ProcessRun run, const std::vector<std::string>& settings, int secondsAllowed,
                              const std::optional<std::string>& input)
{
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

// The run against nwclient's tree file `treeFile`, or its sample tree.
ProcessResult RunAgainstTree(ProcessRun run, const std::optional<std::string>& treeFile,
                             const std::optional<std::string>& input)
{
    run.notInherited.emplace_back("NWHOST_TREE");
    if (treeFile)
        run.settings.push_back("NWHOST_TREE=" + WindowsPath(*treeFile));
    run.standardInput = input;
    return RunProcess(run);
}

}  // namespace

ProcessResult RunUnderWine(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& directory, const std::optional<std::string>& treeFile,
                           const std::optional<std::string>& input)
{
    return RunAgainstTree(WineRun(program, arguments, directory), treeFile, input);
}

ProcessResult RunUnderWineRedirected(const std::string& redirections, const std::string& program,
                                     const std::vector<std::string>& arguments, const std::string& directory,
                                     const std::string& treeFile, const std::optional<std::string>& input)
{
    return RunAgainstTree(WineRun(program, arguments, directory, std::nullopt, redirections), treeFile, input);
}

ProcessResult RunUnderWineWith(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& directory, const std::vector<std::string>& settings,
                               int secondsAllowed, const std::optional<std::string>& input,
                               const std::vector<std::string>& launcher)
{
    ProcessRun run = WineRun(program, arguments, directory);
    run.command.insert(run.command.begin(), launcher.begin(), launcher.end());
    return RunWithSettings(std::move(run), settings, secondsAllowed, input);
}

ProcessResult RunUnderWineFedBy(const std::string& producer, const std::string& program,
                                const std::vector<std::string>& arguments, const std::string& directory,
                                const std::vector<std::string>& settings, int secondsAllowed)
{
    return RunWithSettings(WineRun(program, arguments, directory, producer), settings, secondsAllowed,
                           std::nullopt);
}

const std::string& WinePrefix()
{
    static const std::string prefix = KAVORINE_WINE_PREFIX;
    return prefix;
}

// A command of this lane's Wine in another prefix.
ProcessRun InPrefix(std::vector<std::string> command, const std::string& prefix)
{
    ProcessRun run = LaneRun(std::move(command), "/");
    SetLaneSettings(run);
    run.settings.front() = "WINEPREFIX=" + prefix;
    return run;
}

void StartWineServer(const std::string& prefix)
{
    RunProcess(InPrefix({"sh", "-c",
                         "wineserver --persistent=600 </dev/null >/dev/null 2>&1; "
                         "wine wineboot </dev/null >/dev/null 2>&1"},
                        prefix));
}

void StopWineServer(const std::string& prefix)
{
    for (const char* step : {"--kill", "--wait"})
        RunProcess(InPrefix({"wineserver", step}, prefix));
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

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}
