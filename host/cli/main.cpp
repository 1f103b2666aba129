// xthost: the host replacement's command line. Loads the plug-ins of an
// application folder, asks them for their menu items, runs the steps given
// (open projects, make a document current, pick menu items, idle calls) in
// their order, shuts down and writes the journal when it is asked for.
#include <arpa/inet.h>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/BatchOrder.h"
#include "cli/Console.h"
#include "cli/HeapSetup.h"
#include "cli/TerminalProgress.h"
#include "core/Host.h"
#include "model/HostState.h"
#include "model/TextEncoding.h"
#include "platform/hooks.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"
#include "platform/win_registry.h"
#include "ui/MenuBar.h"
#include "ui/Typing.h"
#include "ui/UiRecorder.h"
#include "xtapi/host_state.h"
#include "xtapi/output.h"
#include "xtapi/tables.h"

namespace {

// Printed alone for --version. DURNO_VERSION has to expand to a string literal, because it is
// joined to the literals beside it at compile time.
constexpr char kVersion[] = "xthost (Durno) " DURNO_VERSION "\n";

// Printed for --help or -h, after which Parse ends the process with 0 when standard output took
// the text and 1 otherwise. The steps, options and exit statuses described here are what Parse,
// RunSteps and main carry out, so a change to either side has to be made in both.
constexpr char kUsage[] =
    "usage: xthost --app DIR [options]\n"
    "       xthost --create-key KEY...\n"
    "       xthost --help | --version\n"
    "\n"
    "Loads every XTensions/*.xnt of the application folder DIR like the host\n"
    "does (activation, callback codes, registration), asks the plug-ins for\n"
    "their menu items, runs the steps below in the order given, shuts the\n"
    "plug-ins down and unloads them.\n"
    "\n"
    "steps:\n"
    "  --open FILE       open a project file (.qxp); the last one opened is in\n"
    "                    front and its current layout is the current document\n"
    "  --current DOC     make a document current: a document id, or the file of\n"
    "                    an open project (its current layout)\n"
    "  --type-text TEXT  type TEXT (UTF-8) into the front project as a user would:\n"
    "                    into the current text box, or at the start of the first\n"
    "                    text box on the current layout's pages; the project then\n"
    "                    needs saving\n"
    "  --pick TEXT, --menu TEXT\n"
    "                    pick the menu item with this text, as a user would (the\n"
    "                    menus are updated first; a disabled item fails); case\n"
    "                    and blanks around the text do not count (see \"menu\n"
    "                    items\" below)\n"
    "  --export-pdf      the host's own PDF export of the current layout of the\n"
    "                    front project: every page, named by the host's own\n"
    "                    rule (after the project and layout, beside the project)\n"
    "                    unless a plug-in's output callback names the file\n"
    "  --idle N          send at most N idle calls; stops early when a plug-in\n"
    "                    asks the host to quit. Without any --idle, 3 idle calls\n"
    "                    follow the other steps\n"
    "  --serve           run the conversion server of a plug-in in server mode\n"
    "                    (serverMode=True in XTensions/durno.ini, listenPort the\n"
    "                    port): idle calls are sent until a plug-in asks the\n"
    "                    host to quit, or until one passes in which nothing\n"
    "                    listened on a socket. The step succeeds only when the\n"
    "                    server ran and a client's \"haltServer\" ended it, or\n"
    "                    SIGINT or SIGTERM stopped it cleanly (the job in hand\n"
    "                    ends and removes its folder)\n"
    "  --until-quit      send idle calls until a plug-in asks the host to quit,\n"
    "                    as the host's event loop would (about 50 a second);\n"
    "                    a plug-in waiting for its next batch order keeps the\n"
    "                    host running\n"
    "\n"
    "script (answers are taken in order; without one the default confirms):\n"
    "  --answer NAME     the next message box's answer: ok, cancel, yes, no,\n"
    "                    abort, retry, ignore\n"
    "  --folder PATH     the next folder chooser picks this folder\n"
    "  --cancel-folder   the next folder chooser is cancelled\n"
    "  --click ITEM      the next click in a running dialog hits this item id\n"
    "                    (a check box toggles); a dialog left without clicks\n"
    "                    is confirmed\n"
    "  --escape          the next click in a running dialog is the Escape key\n"
    "                    (its cancel item)\n"
    "  --type ITEM=TEXT  the next step in a running dialog types TEXT (UTF-8)\n"
    "                    into the edit item ITEM in place of what it held\n"
    "  --file PATH       the next file chooser picks this file (repeat the\n"
    "                    option with a comma-separated list for several)\n"
    "  --cancel-file     the next file chooser is cancelled; without --file an\n"
    "                    open chooser is cancelled, a save chooser confirms its\n"
    "                    default name, or when a file is there a free name\n"
    "                    beside it (NAME-1.EXT): only --file replaces a file\n"
    "  --open-alert TEXT the next document a plug-in opens brings up a host\n"
    "                    alert with this text (buttons 1 OK, 2 Cancel)\n"
    "\n"
    "other options:\n"
    "  --app DIR         application folder holding XTensions/\n"
    "  --create-key KEY  create the registry key KEY below HKEY_LOCAL_MACHINE\n"
    "                    before anything else, as an outside controller would\n"
    "                    (repeatable; without --app nothing else is done)\n"
    "  --journal FILE    write the journal (every call between host and plug-in,\n"
    "                    every dialog and message) to FILE as it runs, '-' for\n"
    "                    standard output; without it none is kept. FILE is\n"
    "                    replaced only when the journal is complete, and one\n"
    "                    that cannot be written is refused before anything runs\n"
    "  --listen ADDRESS  the conversion server listens on this IPv4 address\n"
    "                    (a.b.c.d, or a.b.c.d:PORT for another port than\n"
    "                    listenPort; * for every address) in place of\n"
    "                    listenAddress in durno.ini (default: every address)\n"
    "  --shared-folder DIR\n"
    "                    a shared-folder job of the conversion server may name\n"
    "                    only files and folders inside DIR (repeatable; in place\n"
    "                    of sharedFolders in durno.ini; without either, any path\n"
    "                    the server's user can reach)\n"
    "  --server-limit NAME=VALUE\n"
    "                    sets a limit of the conversion server (repeatable):\n"
    "                    password-wait (ms for a client's first line; 30000),\n"
    "                    idle (ms a session may wait for its commands in all,\n"
    "                    and a send may make no progress; 60000), read-wait (ms\n"
    "                    for a line or block within a job; 60000), drain (ms a\n"
    "                    closing client may still send; 5000), upload (bytes of\n"
    "                    one uploaded file, received and inflated; 1073741824),\n"
    "                    backlog (clients waiting their turn; 64),\n"
    "                    password-delay (ms an address waits after its fourth\n"
    "                    wrong password in a row, doubling up to 64 times;\n"
    "                    1000), send-buffer (bytes of a client socket's send\n"
    "                    buffer; the system's, growing as needed)\n"
    "  --pdf-naming RULE how the PDF output names a file a plug-in gives it: 0\n"
    "                    by the host's own rule (after the project and layout,\n"
    "                    beside the project), 1 appends \".pdf\" (the default),\n"
    "                    2 exactly that name\n"
    "  -v, --verbose     say more on standard error: which options file is\n"
    "                    read, progress also off a terminal, and what the\n"
    "                    plug-ins print on the console (log lines, memory\n"
    "                    reports, server banners), which is dropped otherwise\n"
    "  -q, --quiet       say nothing but errors: no progress, no summary\n"
    "  --version         the version, then nothing else\n"
    "  --help            this text, then nothing else\n"
    "\n"
    "batch runs (unattended, nothing is asked):\n"
    "  --batch MODE      before the plug-ins load, write a batch order, MODE\n"
    "                    export or import, into a batch settings file of the\n"
    "                    run's own in the temporary folder, which\n"
    "                    XTensions/durno.ini names (BatchFilePath) while the run\n"
    "                    goes; then run idle calls until the plug-in asks to quit\n"
    "                    (unless --idle or --until-quit say otherwise). After\n"
    "                    the run the order goes and durno.ini is as it was: of\n"
    "                    the files the run touched only the converted ones and\n"
    "                    the report log stay. The exit status\n"
    "                    is 0 only when the order ran and converted every file\n"
    "                    it found; one line on standard error says what it\n"
    "                    converted and what not (DurnoLogfile.txt has the\n"
    "                    details). SIGINT or SIGTERM stops a run after the file\n"
    "                    in hand; its order is then kept in\n"
    "                    XTensions/DurnoBatch.interrupted.ini, every later\n"
    "                    start says so, and a new order is refused until it\n"
    "                    is resumed or removed\n"
    "  --batch resume    run the interrupted order again, from its first file\n"
    "  --source PATH     the order's source: a folder (or one file) of projects\n"
    "                    to export, or of containers to import\n"
    "  --target PATH     where the containers (export) or the projects (import)\n"
    "                    go\n"
    "  --pdf-dir PATH    an export also makes the projects' PDF files here\n"
    "  --recursive       the source's sub-folders too\n"
    "\n"
    "menu items of the Durno plug-in (for --pick; the leading blank may go):\n"
    "  \" Export current document\"        the front project into a container\n"
    "  \" Export to Morvane\"              a project chosen with --file into a\n"
    "                                     container\n"
    "  \" Import Morvane file\"            a container into a project\n"
    "  \" Export multiple documents\"      a folder of projects (the folder\n"
    "                                     dialogs); needs extendedInterface=True\n"
    "  \" Import multiple Morvane files\"  a folder of containers; needs\n"
    "                                     extendedInterface=True\n"
    "  \" Export XTags\"                   the front project's stories as TGX;\n"
    "                                     needs extendedInterface=True and\n"
    "                                     addMenuItemExportTgx=True\n"
    "  \" Export PDF coordinates\"         the front project's paragraph\n"
    "                                     coordinates (.coo); needs\n"
    "                                     extendedInterface=True and\n"
    "                                     addMenuItemExportCoords=True\n"
    "The options are keys of [Options] in XTensions/durno.ini; without the file\n"
    "the plug-in's defaults apply.\n"
    "\n"
    "A plug-in's progress window is shown on standard error while a long run\n"
    "goes, redrawn in place on a terminal (with --verbose, one line per step\n"
    "otherwise).\n"
    "\n"
    "Native paths (/data/a.qxp) are taken as Z:\\data\\a.qxp; the drive map is\n"
    "XT_DRIVES (\"C=/srv/c;Z=/\"), the registry lives under XT_REGISTRY.\n"
    "\n"
    "Exit status 0 only when every plug-in loaded and registered and every step\n"
    "succeeded; the steps stop at the first that fails. 1 when something asked\n"
    "failed, 2 for a command line that cannot run, 130 or 143 when SIGINT or\n"
    "SIGTERM stopped the run (after the step in hand; a second signal ends it\n"
    "at once).\n";

// One step of the command line, kept in the order given; RunSteps switches on kind and reads value
// as the step's argument.
struct Step {
  enum class Kind { Open, Current, TypeText, Pick, ExportPdf, Idle, Serve, UntilQuit } kind;
  // The raw argument: a native path, a document, UTF-8 text or a count. It is empty for ExportPdf,
  // Serve and UntilQuit. For Idle, Parse has already checked it to be 0 to 1000000, and for
  // TypeText it has checked that it is valid UTF-8.
  std::string value;
};

// Everything Parse gathers. The script vectors keep command-line order, and main hands them to the
// host's UI queues in that order before any plug-in loads.
struct Arguments {
  std::string app;
  std::vector<Step> steps;
  // Each value comes from AnswerFromName and is never negative, because Parse refuses a negative
  // result.
  std::vector<int> answers;
  // A path already in Windows form, or nullopt for --cancel-folder.
  std::vector<std::optional<std::string>> folders;
  // The typed text is set only for --type; --click and --escape leave it empty.
  std::vector<xthost::UiRecorder::DialogStep> clicks;
  // One entry per --file or --cancel-file. An empty list stands for a cancel, and a comma list
  // gives several paths in one entry.
  std::vector<std::vector<std::string>> files;
  std::vector<std::string> openAlerts;
  // Created below HKEY_LOCAL_MACHINE before the host exists; with no --app, creating them is the
  // whole run.
  std::vector<std::string> keys;
  // "-" sends it to standard output; any other text is a native path, taken without the drive map.
  std::string journal;  // empty: none
  xthost::Verbosity verbosity = xthost::Verbosity::Normal;
  // Checked by Parse to be 0, 1 or 2; main copies it into the host state.
  int pdfNaming = 1;
  // Filled by SetServerLimit; main copies this and serverAccess into the platform hooks before the
  // plug-ins load.
  xtplatform::ServerLimits serverLimits;
  xtplatform::ServerAccess serverAccess;
  // Set by --batch. After Parse, an export or import holds a copy of order. A resume keeps the
  // empty order that --batch set, because the real order is read from its record later.
  std::optional<xthost::BatchOrder> batch;
  // Collected from --source, --target, --pdf-dir and --recursive wherever they appear, so they may
  // come before or after --batch; Parse copies it into batch only at the end.
  xthost::BatchOrder order;  // its parts, as they come
  bool resume = false;  // --batch resume: the interrupted order, as it was
};

// Windows paths ("C:\\..." or "\\\\server\\...") stay; a native path from a
// shell becomes one through the drive map, a relative one taken from the
// current folder first: inside the host it would name a drive's root.
std::string WindowsPath(const std::string& path) {
  // A letter and a colon at the start, as in "C:" or "d:\x"; a digit or other sign before the
  // colon does not count.
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // Empty text, drive paths and UNC paths come back unchanged; anything else is taken as a native
  // path. For example, "a.qxp" in /home/u becomes /home/u/a.qxp before it is mapped.
  if (path.empty() || drive || path.starts_with("\\\\")) return path;
  std::error_code failure;
  // lexically_normal drops "." and ".." by text alone, without touching the file system, so
  // "/srv/x/../a.qxp" becomes "/srv/a.qxp" even when x does not exist.
  std::string absolute = std::filesystem::absolute(path, failure).lexically_normal().string();
  // When the absolute form cannot be made, the text goes back as given rather than half converted.
  if (failure) return path;
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return xtplatform::ToWindowsPath(absolute);
}

// Accepts only a whole decimal number from low to high; null, empty text, trailing characters or a
// value out of range give nullopt. strtol saturates on overflow, and every high passed here is
// below LONG_MAX, so an overlong number is refused too.
std::optional<long> Number(const char* text, long low, long high) {
  // The null case lets callers pass value() straight in, so an option given last without its
  // argument fails here.
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  // *end is zero only when every character was used, so "12x" and "3 " fail, while leading blanks
  // and a sign, which strtol skips or takes, pass.
  if (*end || n < low || n > high) return std::nullopt;
  return n;
}

// NAME=NUMBER for a limit of the conversion server, the number above 0.
bool SetServerLimit(const std::string& setting, xtplatform::ServerLimits& limits) {
  // The name is split off at the first '='. "=5" gives an empty name, which matches nothing and
  // ends false.
  const auto equals = setting.find('=');
  if (equals == std::string::npos) return false;
  const std::string name = setting.substr(0, equals);
  const std::string text = setting.substr(equals + 1);
  // Digits only: no sign, blank or decimal point. At most 18 digits keeps the value below 10^18,
  // so stoull can neither throw nor overflow.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  const unsigned long long number = std::stoull(text);
  // Zero is refused for every limit, before the name is even looked at.
  if (number == 0) return false;
  // The upload limit alone takes the full 64-bit range, since a file may exceed 4 GB.
  if (name == "upload") {
    limits.uploadBytes = number;
    return true;
  }
  // The system caps a listen queue at a few thousand.
  if (name == "backlog") {
    // 4096 is the largest backlog accepted; 4097 returns false with the limits left as they were.
    if (number > 4096) return false;
    limits.backlog = static_cast<std::uint32_t>(number);
    return true;
  }
  if (name == "send-buffer") {
    // The largest send buffer accepted is INT32_MAX / 2, which is 1073741823 bytes.
    if (number > INT32_MAX / 2) return false;
    limits.sendBufferBytes = static_cast<std::uint32_t>(number);
    return true;
  }
  // The remaining limits are 32-bit milliseconds, so anything above UINT32_MAX is refused here,
  // for known and unknown names alike.
  if (number > UINT32_MAX) return false;
  // Each name is paired with a pointer to its member of ServerLimits, so one loop sets whichever
  // field the name picks.
  const struct {
    const char* name;
    std::uint32_t xtplatform::ServerLimits::*field;
  } kWaits[] = {{"read-wait", &xtplatform::ServerLimits::readWaitMs},
                {"drain", &xtplatform::ServerLimits::drainMs},
                {"password-wait", &xtplatform::ServerLimits::passwordWaitMs},
                {"idle", &xtplatform::ServerLimits::idleMs},
                {"password-delay", &xtplatform::ServerLimits::passwordDelayMs}};
  for (const auto& wait : kWaits) {
    if (name == wait.name) {
      // .* writes through the member pointer; for example, "idle=90000" sets limits.idleMs to
      // 90000.
      limits.*wait.field = static_cast<std::uint32_t>(number);
      return true;
    }
  }
  // No name matched. Parse then reports the list of valid names.
  return false;
}

// "a.b.c.d", "a.b.c.d:PORT", "*" or "*:PORT".
bool IsListenAddress(const std::string& text) {
  // The port is the part after the last colon. Without a colon, colon is npos and substr(0, npos)
  // takes the whole text as the host.
  const auto colon = text.rfind(':');
  const std::string host = text.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(port) > 65535) {
      return false;
    }
  }
  in_addr address{};
  // The host is "*" or a dotted IPv4 address as inet_pton reads it. "localhost" fails, and "::1"
  // splits into host ":" and port "1", so it fails as well.
  return host == "*" || ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Walks argv once. Options that take a value consume the next argument, steps are appended in
// order, and the cross-option rules are checked after the loop. On error it sets error and returns
// false, and main exits with 2.
bool Parse(int argc, char** argv, Arguments& args, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Advances i past the consumed argument, or returns nullptr at the end of argv. Whatever
    // follows is taken as the value, so "--open --idle" opens a file named "--idle".
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // The comma expression sets the message and yields false in one return.
    const auto step = [&](Step::Kind kind, const char* what) {
      const char* v = value();
      if (!v) return error = option + " needs " + what, false;
      args.steps.push_back({kind, v});
      return true;
    };
    // Handled at once: later arguments are never read, and an earlier bad option would already
    // have returned.
    if (option == "--help" || option == "-h" || option == "--version") {
      std::cout << (option == "--version" ? kVersion : kUsage);
      std::cout.flush();
      std::exit(std::cout ? 0 : 1);
    } else if (option == "-v" || option == "--verbose" || option == "-q" || option == "--quiet") {
      // Repeating -v or -q is fine, but -v followed by -q (or the reverse) is refused whatever
      // order they come in.
      const auto wanted =
          option == "-v" || option == "--verbose" ? xthost::Verbosity::Verbose : xthost::Verbosity::Quiet;
      if (args.verbosity != xthost::Verbosity::Normal && args.verbosity != wanted)
        return error = "--verbose and --quiet exclude each other", false;
      args.verbosity = wanted;
    } else if (option == "--app") {
      const char* v = value();
      if (!v) return error = "--app needs a folder", false;
      // A later --app replaces an earlier one.
      args.app = v;
    } else if (option == "--open") {
      if (!step(Step::Kind::Open, "a project file")) return false;
    } else if (option == "--current") {
      if (!step(Step::Kind::Current, "a document id or an open project's file")) return false;
    } else if (option == "--type-text") {
      if (!step(Step::Kind::TypeText, "a text")) return false;
      // Checked now, so that RunSteps can dereference the conversion without testing it again.
      if (!xthost::model::Utf8ToUtf16(args.steps.back().value)) return error = "--type-text needs UTF-8 text", false;
    } else if (option == "--pick" || option == "--menu") {
      if (!step(Step::Kind::Pick, "a menu item's text")) return false;
    } else if (option == "--export-pdf") {
      args.steps.push_back({Step::Kind::ExportPdf, {}});
    } else if (option == "--idle") {
      if (!step(Step::Kind::Idle, "a count")) return false;
      // Only validated here. The text stays in the step, and RunSteps converts it again with
      // strtol.
      if (!Number(args.steps.back().value.c_str(), 0, 1000000))
        return error = "--idle needs a count from 0 to 1000000", false;
    } else if (option == "--serve") {
      args.steps.push_back({Step::Kind::Serve, ""});
    } else if (option == "--server-limit") {
      const char* v = value();
      // A missing value and a malformed one get the same message, which lists the valid names.
      if (!v || !SetServerLimit(v, args.serverLimits))
        return error =
                   "--server-limit needs NAME=NUMBER above 0, NAME one of password-wait, idle, read-wait, drain, "
                   "upload, backlog (at most 4096), password-delay, send-buffer",
               false;
    } else if (option == "--listen") {
      const char* v = value();
      if (!v || !IsListenAddress(v)) {
        return error = "--listen needs an IPv4 address a.b.c.d or * (with :PORT if need be)", false;
      }
      // Stored as given, "*" and any ":PORT" included; a later --listen replaces it.
      args.serverAccess.listenAddress = v;
    } else if (option == "--shared-folder") {
      const char* v = value();
      if (!v || !*v) return error = "--shared-folder needs a folder", false;
      // Each folder is stored in Windows form and appended, so the option repeats.
      args.serverAccess.sharedFolders.push_back(WindowsPath(v));
    } else if (option == "--until-quit") {
      args.steps.push_back({Step::Kind::UntilQuit, {}});
    } else if (option == "--answer") {
      const char* v = value();
      // AnswerFromName gives a negative value for an unknown name, and a missing value is mapped
      // to -1, so both fail alike.
      const int answer = v ? xthost::AnswerFromName(v) : -1;
      if (answer < 0) return error = "--answer needs one of ok, cancel, yes, no, abort, retry, ignore", false;
      args.answers.push_back(answer);
    } else if (option == "--folder") {
      const char* v = value();
      if (!v) return error = "--folder needs a folder", false;
      // A folder is stored in Windows form; its existence is not checked here.
      args.folders.push_back(WindowsPath(v));
    } else if (option == "--cancel-folder") {
      args.folders.push_back(std::nullopt);
    } else if (option == "--click") {
      // value() is called inside the argument, so the item's text is consumed even when it fails
      // the 16-bit range check.
      const auto item = Number(value(), -32768, 32767);
      if (!item) return error = "--click needs an item id from -32768 to 32767", false;
      args.clicks.push_back({static_cast<std::int32_t>(*item), std::nullopt});
    } else if (option == "--escape") {
      args.clicks.push_back({xthost::UiRecorder::kEscapeClick, std::nullopt});
    } else if (option == "--type") {
      const char* v = value();
      // The split is at the first '=', so the text may itself hold '=': "5=a=b" types "a=b" into
      // item 5. "=x" fails because the item is empty, and "5" fails because there is no text.
      const std::string typing = v ? v : "";
      const std::size_t equals = typing.find('=');
      // Without '=', substr(0, npos) takes the whole value, but text stays nullopt, so the option
      // still fails.
      const auto item = Number(typing.substr(0, equals).c_str(), -32768, 32767);
      const auto text =
          equals == std::string::npos ? std::nullopt : xthost::model::Utf8ToUtf16(typing.substr(equals + 1));
      if (!item || !text) return error = "--type needs ITEM=TEXT (an item id and UTF-8 text)", false;
      args.clicks.push_back({static_cast<std::int32_t>(*item), *text});
    } else if (option == "--file") {
      const char* v = value();
      if (!v || !*v) return error = "--file needs a file", false;
      std::vector<std::string> paths;
      std::string list = v;
      // Splits at every comma. "a,,b" gives three entries, the middle one empty, which WindowsPath
      // returns unchanged; a trailing comma gives an empty last entry.
      for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        paths.push_back(WindowsPath(list.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      args.files.push_back(std::move(paths));
    } else if (option == "--cancel-file") {
      // An empty list is how the queue tells a cancel from a picked file.
      args.files.push_back({});
    } else if (option == "--open-alert") {
      const char* v = value();
      if (!v) return error = "--open-alert needs a text", false;
      args.openAlerts.push_back(v);
    } else if (option == "--create-key") {
      const char* v = value();
      if (!v || !*v) return error = "--create-key needs a key", false;
      args.keys.push_back(v);
    } else if (option == "--pdf-naming") {
      const auto rule = Number(value(), 0, 2);
      if (!rule) return error = "--pdf-naming needs 0, 1 or 2", false;
      args.pdfNaming = static_cast<int>(*rule);
    } else if (option == "--batch") {
      const char* v = value();
      // A later --batch replaces an earlier one, resetting batch, resume and the mode.
      const std::string mode = v ? v : "";
      if (mode != "export" && mode != "import" && mode != "resume")
        return error = "--batch needs export, import or resume", false;
      args.batch = xthost::BatchOrder{};
      args.resume = mode == "resume";
      // The mode is capitalised for the order. A resume leaves it empty, because the interrupted
      // order brings its own.
      args.order.mode = mode == "export" ? "Export" : mode == "import" ? "Import" : "";
    } else if (option == "--source" || option == "--target" || option == "--pdf-dir") {
      const char* v = value();
      if (!v || !*v) return error = option + " needs a path", false;
      // Picks which part the path goes to; a later option of the same name replaces the earlier
      // path.
      std::string& part =
          option == "--source" ? args.order.source : option == "--target" ? args.order.target : args.order.pdfDir;
      part = WindowsPath(v);
    } else if (option == "--recursive") {
      args.order.recursive = true;
    } else if (option == "--journal") {
      const char* v = value();
      if (!v || !*v) return error = "--journal needs a file", false;
      args.journal = v;
    } else {
      return error = "unknown option " + option + " (see --help)", false;
    }
  }
  // A run needs --app, unless it only creates registry keys.
  if (args.app.empty() && args.keys.empty()) return error = "--app is required (see --help)", false;
  // Any part of an order given at all. Used both to refuse parts with a resume and to refuse parts
  // without --batch.
  const bool orderGiven =
      !args.order.source.empty() || !args.order.target.empty() || !args.order.pdfDir.empty() || args.order.recursive;
  if (args.resume) {
    if (args.app.empty()) return error = "--batch needs --app", false;
    // The order is read from its record when the host starts.
    if (orderGiven) {
      return error = "--batch resume runs the interrupted order as it was: no --source, --target, --pdf-dir or "
                     "--recursive",
             false;
    }
  } else if (args.batch) {
    // Copied only after every option is read, so "--source X --batch export" and "--batch export
    // --source X" give the same order.
    args.batch = args.order;
    if (args.app.empty()) return error = "--batch needs --app", false;
    // CheckBatchOrder sets error itself when the order cannot run.
    if (!xthost::CheckBatchOrder(*args.batch, error)) return false;
  } else if (orderGiven) {
    // Order parts without --batch would otherwise be ignored silently, so they are refused.
    return error = "--source, --target, --pdf-dir and --recursive belong to --batch", false;
  }
  return true;
}

// Creates the keys in the given order and stops at the first failure, reporting its status. Keys
// created before that failure stay. RegCreateKeyExA also opens a key that already exists, so an
// existing key is not an error.
bool CreateKeys(const std::vector<std::string>& keys, std::string& error) {
  for (const std::string& key : keys) {
    HKEY created = nullptr;
    const LONG status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &created, nullptr);
    if (status != 0)
      return error = "cannot create registry key " + key + " (error " + std::to_string(status) + ")", false;
    // Only the key's existence matters, so the handle is closed at once.
    RegCloseKey(created);
  }
  return true;
}

// Resolves the document to an id and makes it current. The outcome is journalled either way; false
// sets error.
bool MakeCurrent(xthost::Host& host, const std::string& document, std::string& error) {
  xthost::model::Workspace& documents = host.State().documents;
  std::optional<std::uint16_t> docId;
  // A text that reads as a number from 0 to 0xFFFE is always taken as a document id, even when an
  // open project's file has that name. For example, "3" asks for id 3.
  if (const auto number = Number(document.c_str(), 0, 0xFFFE)) {
    docId = static_cast<std::uint16_t>(*number);
  } else if (const xthost::model::OpenProject* open = documents.FindByPath(WindowsPath(document));
             open && open->currentLayout < open->docIds.size()) {
    docId = open->docIds[open->currentLayout];
  }
  // False when no id was found, or when the workspace refuses it.
  const bool made = docId && documents.MakeCurrent(*docId);
  // The journal gets " doc=N" when the document was made current, and " unknown" otherwise.
  host.GetJournal().Add("make-current", document + (made ? " doc=" + std::to_string(*docId) : " unknown"));
  if (!made) error = "no open document " + document;
  return made;
}

// The conversion server runs inside an idle call and returns when it stops:
// idle calls go on while each one finds the server listening again, up to
// the plug-in's request to quit. False (with the reason) unless the server
// ran and its halt asked the host to quit.
bool Serve(xthost::Host& host, std::string& error) {
  // Whether the server ran is judged by the hooks' count of Listen calls; an idle call that adds
  // none means the server did not listen in it.
  const xtplatform::NetFaults& net = xtplatform::GetHooks().net;
  bool listened = false;
  while (!host.QuitRequested()) {
    const unsigned long before = net.Calls(xtplatform::NetOp::Listen);
    host.RunIdle(1);
    // No listen in this call ends the loop, since a later call would not start the server either.
    if (net.Calls(xtplatform::NetOp::Listen) == before) break;
    listened = true;
  }
  if (!listened) {
    // A start failure the server reported explains the failure better than the guess about
    // durno.ini that follows.
    const std::string& failure = xtplatform::GetHooks().serverReport.startFailure;
    if (!failure.empty()) return error = "the conversion server did not start: " + failure, false;
    return error = "the conversion server did not run (is serverMode=True in durno.ini?)", false;
  }
  // Reached when the loop ended because one call found no listener after earlier ones did, without
  // a quit request.
  if (!host.QuitRequested()) return error = "the conversion server stopped without asking the host to quit", false;
  return true;
}

// A request to stop (SIGINT, SIGTERM) ends the run after the step in hand.
bool Interrupted() { return xtplatform::InterruptRequested() != 0; }

// Stops on an interrupt, when RunIdle does not report the one call as sent, or on a quit request.
// The interrupt is checked before each call.
void IdleUntilQuit(xthost::Host& host) {
  // Between idle calls the host's loop would wait for events; a short pause
  // keeps a waiting plug-in from spinning a core.
  while (!Interrupted() && host.RunIdle(1) == 1 && !host.QuitRequested()) {
    // 20 ms gives the host's rate of about 50 idle calls a second that --help describes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// At most `calls` idle calls, fewer when a plug-in asks to quit.
void Idle(xthost::Host& host, int calls) {
  // All the work is in the condition, in this order: the count, then an interrupt, then the call.
  // calls = 0 therefore sends nothing, and an interrupt stops the loop before the next call.
  for (int i = 0; i < calls && !Interrupted() && host.RunIdle(1) == 1; ++i) {
  }
}

// The PDF export of the front project's current layout, as the host's menu
// runs it.
bool ExportPdf(xthost::Host& host, std::string& error) {
  // The front project is the one opened last, or the one made current.
  const xthost::model::OpenProject* const open = host.State().documents.Front();
  // Both no project at all and a current layout outside docIds get this message.
  if (!open || open->currentLayout >= open->docIds.size()) return error = "--export-pdf: no project is open", false;
  // The list is the header followed by selectors 1 to kIndex, so the table built reaches the
  // export entry. If kIndex were 4, the list would be header, 1, 2, 3, 4.
  std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
  for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(xtapi::xpde::ExportLayout::kIndex); ++k) list.push_back(k);
  const xtapi::XTTable table =
      host.Tables().Build(xtapi::xpde::ExportLayout::kTable, list.data(), static_cast<std::uint32_t>(list.size()));
  // Fetches the export function at kIndex from the table just built.
  const auto exportLayout = xtapi::TableEntry<xtapi::xpde::ExportLayout::Fn>(table, xtapi::xpde::ExportLayout::kIndex);
  // The current layout's id, the PDF medium and every page, as the host's menu command passes
  // them.
  const xtapi::XTStatus status =
      exportLayout(open->ref, open->docIds[open->currentLayout], xtapi::kPdfMedium, xtapi::kAllPages);
  // The numeric status goes into the message; error is left untouched on success.
  if (status != xtapi::kNoError) error = "--export-pdf: the PDF export failed (status " + std::to_string(status) + ")";
  return status == xtapi::kNoError;
}

// What the journal shows of a picked menu item's run: the file its chooser
// took (or refused, and why), whether it was cancelled, and the plug-in's
// own report of a failed operation (its "Result" dialog).
class PickWatch {
 public:
  // Called for each journal entry while Pick's observer is set. It keeps the last chooser's file
  // and any refusal, whether a chooser was cancelled, and a failure the plug-in reported.
  void See(const xthost::JournalEntry& entry) {
    if (entry.kind == "open-file-dialog" || entry.kind == "save-file-dialog") {
      // The chooser's outcome follows the last " -> ", so an arrow inside a path does not split it
      // early.
      const std::size_t arrow = entry.detail.rfind(" -> ");
      if (arrow == std::string::npos) return;
      std::string picked = entry.detail.substr(arrow + 4);
      // Once a chooser is cancelled, the flag stays set for the rest of the pick, even if a later
      // chooser picks a file.
      if (picked == "cancel") {
        cancelled_ = true;
        return;
      }
      // A trailing " (...)" is the chooser's refusal. In "Z:\a.qxp (exists)", refusal_ gets
      // "exists" and the file is cut to "Z:\a.qxp".
      if (const std::size_t open = picked.rfind(" ("); open != std::string::npos && picked.ends_with(")")) {
        refusal_ = picked.substr(open + 2, picked.size() - open - 3);
        picked.resize(open);
      }
      // Overwritten by each chooser, so the last one's file is reported.
      file_ = picked;
    } else if (entry.kind == "alert") {
      // The one failure a plug-in's item tells only in the host's message
      // alert: the project chosen for an export did not open.
      static const std::string kNotOpened =
          std::to_string(xtapi::xate::kMessageAlert) + " \"Unable to open the file: '\"";
      // The detail begins with the alert's code, a space and the quoted message, so only this
      // message's start is matched.
      if (entry.detail.starts_with(kNotOpened)) failure_ = "Unable to open the file";
    } else if (entry.kind == "dialog-shown") {
      // Looks for a dialog titled "Result"; its first quoted item text is the plug-in's report.
      static const std::string kResult = "title=\"Result\" items: \"";
      const std::size_t at = entry.detail.find(kResult);
      if (at == std::string::npos) return;
      const std::size_t start = at + kResult.size();
      // Without a closing quote, find returns npos, and the rest of the detail is taken.
      const std::string text = entry.detail.substr(start, entry.detail.find('"', start) - start);
      // Only a report ending in " failed" counts as a failure; other results are ignored.
      if (text.ends_with(" failed")) failure_ = text;
    }
  }
  // The operation failed, not cancelled: the plug-in said so, or a chooser
  // refused the file it was given.
  bool Failed() const { return !refusal_.empty() || (!failure_.empty() && !cancelled_); }
  // "file: cause", from the chooser or from the cause the plug-in wrote
  // into the report log (a "Cause: reason: path" line).
  std::string Why(const std::string& loggedCause) const {
    // A chooser's refusal names the cause, so it is preferred over anything in the log.
    if (!refusal_.empty()) return file_ + ": " + refusal_;
    std::string reason = loggedCause;
    std::string file = file_;
    // A logged "reason: path", where the part after the last ": " holds a backslash, is split.
    // "cannot read: Z:\a.qxp" gives file "Z:\a.qxp" and reason "cannot read". Without the
    // backslash, the whole line stays the reason.
    if (const std::size_t split = reason.rfind(": "); split != std::string::npos &&
                                                     reason.find('\\', split) != std::string::npos) {
      file = reason.substr(split + 2);
      reason.resize(split);
    }
    // Without a logged cause, the plug-in's report is used: "Export failed" becomes "export failed
    // (see DurnoLogfile.txt)".
    if (reason.empty()) reason = Lower(failure_) + " (see DurnoLogfile.txt)";
    // The file is left out when no chooser ran and the log named none.
    return file.empty() ? reason : file + ": " + reason;
  }

 private:
  // Each byte goes through unsigned char, because tolower is undefined for negative char values
  // other than EOF.
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  // The last chooser's file, or the file a logged cause named.
  std::string file_;
  // A chooser's reason for refusing the file; when set, the pick counts as failed.
  std::string refusal_;
  // The plug-in's failure report, from its alert or from its Result dialog.
  std::string failure_;
  bool cancelled_ = false;
};

// The last "Cause: " line the plug-in wrote into its report log (in the
// current folder) after `from` bytes; empty when none.
std::string LoggedCause(std::uintmax_t from) {
  // A relative name, so it is the log in the current folder. A missing log gives no cause.
  std::ifstream log("DurnoLogfile.txt", std::ios::binary);
  if (!log) return {};
  // Skips what the log held before the pick, so only lines written during it count.
  log.seekg(static_cast<std::streamoff>(from));
  std::string cause;
  for (std::string line; std::getline(log, line);) {
    // A carriage return is dropped, so Windows line ends do not reach the message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Later lines overwrite earlier ones, so the last cause is returned.
    if (line.starts_with("Cause: ")) cause = line.substr(7);
  }
  return cause;
}

std::uintmax_t ReportLogSize() {
  std::error_code failure;
  // A missing or unreadable log counts as size 0, so LoggedCause later reads from its start.
  const std::uintmax_t size = std::filesystem::file_size("DurnoLogfile.txt", failure);
  return failure ? 0 : size;
}

// Picks a menu item; false, with the operation, the file and the cause,
// when the item is disabled or the operation it ran failed.
bool Pick(xthost::Host& host, const std::string& item, std::string& error) {
  // The watch lives only for this pick, and each pick starts with a fresh one.
  PickWatch watch;
  // Taken before the pick, to mark where the pick's own log lines begin.
  const std::uintmax_t logBefore = ReportLogSize();
  // The observer holds the watch by reference; it is cleared right after the pick, so no later
  // entry reaches it.
  host.GetJournal().SetObserver([&watch](const xthost::JournalEntry& entry) { watch.See(entry); });
  const bool picked = xthost::PickMenuItem(host, item);
  host.GetJournal().SetObserver(nullptr);
  // The item was unknown or disabled; PickMenuItem left the reason in LastError.
  if (!picked) return error = host.LastError(), false;
  // The item ran, but its operation failed. The message is "item: file: cause".
  if (watch.Failed()) return error = item + ": " + watch.Why(LoggedCause(logBefore)), false;
  return true;
}

// Runs the steps in order; false (with the reason) at the first that fails.
// Without idle steps, 3 idle calls follow, or with `untilQuit` idle calls
// until a plug-in asks to quit.
bool RunSteps(xthost::Host& host, const std::vector<Step>& steps, bool untilQuit, std::string& error) {
  // Set by any Idle, Serve or UntilQuit step, so that the default idle calls are added only when
  // none was given.
  bool idled = false;
  for (const Step& step : steps) {
    // A stop request returns true without running the remaining steps. main then reports the
    // signal, and its exit status wins.
    if (Interrupted()) return true;
    switch (step.kind) {
      case Step::Kind::Open: {
        // The journal records the Windows path, while the error shows the path as typed.
        const std::string path = WindowsPath(step.value);
        const auto opened = host.State().documents.Open(path);
        // Journalled before the status is checked, so a failed open also appears.
        host.GetJournal().Add("open-project", path + " result=" + std::to_string(opened.status));
        if (opened.status != 0) return error = "cannot open " + step.value + ": " + opened.error, false;
        break;
      }
      case Step::Kind::Current:
        if (!MakeCurrent(host, step.value, error)) return false;
        break;
      case Step::Kind::TypeText:
        // The dereference relies on Parse having checked the text.
        if (!xthost::TypeText(host, *xthost::model::Utf8ToUtf16(step.value))) return error = host.LastError(), false;
        break;
      case Step::Kind::Pick:
        if (!Pick(host, step.value, error)) return false;
        break;
      case Step::Kind::ExportPdf:
        if (!ExportPdf(host, error)) return false;
        break;
      case Step::Kind::Idle:
        // strtol cannot fail here, because Parse accepted only 0 to 1000000.
        Idle(host, static_cast<int>(std::strtol(step.value.c_str(), nullptr, 10)));
        idled = true;
        break;
      case Step::Kind::Serve:
        idled = true;
        if (!Serve(host, error)) return false;
        break;
      case Step::Kind::UntilQuit:
        IdleUntilQuit(host);
        idled = true;
        break;
    }
  }
  // main passes untilQuit for batch runs, so an order without idle steps runs until the plug-in
  // quits rather than for 3 calls.
  if (!idled) {
    if (untilQuit) {
      IdleUntilQuit(host);
    } else {
      Idle(host, 3);
    }
  }
  return true;
}

// Writes a line to a file descriptor, whole or until it fails.
void WriteLine(int fd, std::string line) {
  // The newline is appended to the copy, so the line and its end go out in as few writes as
  // possible.
  line += '\n';
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
    // Signals are caught during the run, so a write they interrupt is retried rather than cut
    // short.
    if (written < 0 && errno == EINTR) continue;
    // Any other error, or a zero-byte write, drops the rest of the line silently.
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

// With --verbose: which options file the plug-ins will read. None is no
// fault: their defaults apply.
void SayOptionsFile(const std::string& app) {
  // The options file is looked for in XTensions below the application folder.
  const std::filesystem::path options = std::filesystem::path(app) / "XTensions" / "durno.ini";
  std::error_code failure;
  // The error_code form means an unreadable folder is reported as having no options file, instead
  // of throwing.
  if (std::filesystem::exists(options, failure)) {
    std::cerr << "xthost: options from " << options.string() << '\n';
  } else {
    std::cerr << "xthost: no " << options.string() << ", the plug-ins' defaults apply\n";
  }
}

// True when any step is --serve. main then skips the heap setup and leaves a stop to the server's
// own handling.
bool Serves(const std::vector<Step>& steps) {
  return std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.kind == Step::Kind::Serve; });
}

// After SIGINT or SIGTERM stopped the run, one line: what the batch order
// converted and where the rest waits. The exit status is the shell's for
// the signal (130, 143).
int ReportInterrupt(const Arguments& args, const std::optional<xthost::BatchOutcome>& outcome,
                    const std::string& batchError, const std::string& stepError, int signal) {
  // The step that was in hand when the signal came may have failed; its error is shown first.
  if (!stepError.empty()) std::cerr << "xthost: " << stepError << '\n';
  // SIGINT and SIGTERM are named; any other number is shown as "signal N".
  std::string line = "interrupted by " + (signal == SIGINT    ? std::string("SIGINT")
                                          : signal == SIGTERM ? std::string("SIGTERM")
                                                              : "signal " + std::to_string(signal));
  if (outcome) {
    // With an order, for example: "batch export interrupted by SIGTERM: 3 of 10 files converted".
    // A mode other than "Export" is reported as import.
    line = "batch " + std::string(args.batch->mode == "Export" ? "export " : "import ") + line + ": " +
           std::to_string(outcome->converted) + " of " + std::to_string(outcome->total) + " files converted";
  }
  std::error_code failure;
  // Only one addition follows: a batch error, or where the kept order waits, or for a run without
  // an order, the notice of an earlier interrupted order.
  if (!batchError.empty()) {
    line += "; " + batchError;
  } else if (outcome && std::filesystem::exists(xthost::InterruptedOrderFile(args.app), failure)) {
    line += "; the order waits in " + xthost::InterruptedOrderFile(args.app).string() + " (--batch resume runs it again)";
  } else if (!outcome) {
    if (const std::string notice = xthost::InterruptedOrderNotice(args.app); !notice.empty()) line += "; " + notice;
  }
  std::cerr << "xthost: " << line << '\n';
  // The shell's convention, so SIGINT (2) gives 130 and SIGTERM (15) gives 143.
  return 128 + signal;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  // Any command-line error exits with 2 before anything is created.
  if (!Parse(argc, argv, args, error)) {
    std::cerr << "xthost: " << error << '\n';
    return 2;
  }
  // Skipped when a server runs.
  if (!Serves(args.steps)) xthost::PrepareHeapForRun();
  std::optional<xtplatform::ReplacingFile> journalFile;
  // Opened before anything runs, so an unwritable journal is refused early. "-" and runs that only
  // create keys open no file.
  if (!args.journal.empty() && args.journal != "-" && !args.app.empty()) {
    journalFile.emplace(xtplatform::ReplacingFile::AtNativePath(args.journal));
    if (!journalFile->IsOpen()) {
      std::cerr << "xthost: the journal cannot be written: " << journalFile->Error() << '\n';
      return 1;
    }
  }
  try {
    // Keys are created before the host exists, as an outside controller would create them; a run
    // without --app ends after this.
    if (!CreateKeys(args.keys, error)) {
      std::cerr << "xthost: " << error << '\n';
      return 1;
    }
    if (args.app.empty()) return 0;
    // Outlives the host: durno.ini is put back only once the plug-ins,
    // which may save it as they unload, are gone.
    std::unique_ptr<xthost::BatchRun> batchRun;
    // SIGINT and SIGTERM end the run after the step in hand (a folder run
    // after the file in hand) instead of in the middle of a write; a server
    // ends the job in hand, tidies up, and the host quits as after a halt.
    if (!xtplatform::CatchInterrupts()) {
      // Without caught signals, a stop could cut a write in half, so the run does not start.
      std::cerr << "xthost: SIGINT and SIGTERM cannot be caught\n";
      return 1;
    }
    if (args.batch) {
      // Checked before the order is written, so a log the plug-in cannot write stops the run
      // first.
      if (!xthost::ReportLogWritable(error)) {
        std::cerr << "xthost: " << error << '\n';
        return 1;
      }
      // Resume reads the interrupted order back; Start writes the new one and points durno.ini at
      // it.
      batchRun = args.resume ? xthost::BatchRun::Resume(args.app, *args.batch, error)
                             : xthost::BatchRun::Start(args.app, *args.batch, error);
      // A null run means the order was refused; error holds why.
      if (!batchRun) {
        std::cerr << "xthost: " << error << '\n';
        return 1;
      }
    }

    // An order stopped earlier runs only when asked for: say that it waits.
    if (!args.batch && args.verbosity != xthost::Verbosity::Quiet) {
      // The notice that an interrupted order is waiting is shown unless --quiet is set.
      if (const std::string notice = xthost::InterruptedOrderNotice(args.app); !notice.empty()) {
        std::cerr << "xthost: " << notice << '\n';
      }
    }
    if (args.verbosity == xthost::Verbosity::Verbose) SayOptionsFile(args.app);
    // Whether standard error is a terminal decides in-place redraw, and whether progress shows by
    // default.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // The console supplies Output (standard output) and Messages (where progress goes) until
    // Restore.
    xthost::PluginConsole console(args.verbosity);
    // The platform reads these hooks while a server runs, so they are set before the host loads
    // the plug-ins.
    xtplatform::GetHooks().serverLimits = args.serverLimits;
    xtplatform::GetHooks().serverAccess = args.serverAccess;
    // Outlives the host, which keeps a way to it.
    xthost::TerminalProgress progress(console.Messages(), terminal);
    // The journal on standard output goes through a buffer of its own on
    // the real standard output, which the plug-ins' console does not reach.
    // Both outlive the host, which writes to the journal to its end.
    std::optional<__gnu_cxx::stdio_filebuf<char>> journalBuffer;
    // Declared after the buffer, so it is destroyed first and never outlives the buffer it writes
    // to.
    std::optional<std::ostream> journalOutput;
    // Declared after the progress display and the journal stream, so it is destroyed before both.
    xthost::Host host({args.app, {}});
    // Exactly one of three journal targets: the replacing file, standard output, or none.
    if (journalFile) {
      host.GetJournal().StreamTo(journalFile->Stream());
    } else if (args.journal == "-") {
      // A close-on-exec duplicate of the console's standard output, owned by the filebuf and
      // buffered 64 KiB. A failed dup gives -1, so is_open fails and the run throws.
      journalBuffer.emplace(::fcntl(console.Output(), F_DUPFD_CLOEXEC, 0), std::ios::out, 1 << 16);
      if (!journalBuffer->is_open()) throw std::runtime_error("standard output cannot take the journal");
      journalOutput.emplace(&*journalBuffer);
      host.GetJournal().StreamTo(*journalOutput);
    } else {
      // Without --journal, nothing is recorded.
      host.GetJournal().SetRecording(false);
    }
    host.State().pdfNamingRule = args.pdfNaming;
    // The queues are filled in command-line order; each dialog takes the next entry of its kind.
    for (const int answer : args.answers) host.Ui().QueueAnswer(answer);
    for (const auto& folder : args.folders) host.Ui().QueueFolder(folder);
    for (const auto& step : args.clicks) {
      // A --type entry goes to the typing queue; --click and --escape go to the click queue.
      if (step.typed) {
        host.Ui().QueueTyping(step.item, *step.typed);
      } else {
        host.Ui().QueueClick(step.item);
      }
    }
    for (const auto& files : args.files) host.Ui().QueueFiles(files);
    for (const std::string& alert : args.openAlerts) host.Ui().QueueOpenAlert(alert);
    // Progress shows with --verbose, or by default on a terminal; --quiet never shows it.
    if (args.verbosity == xthost::Verbosity::Verbose || (args.verbosity == xthost::Verbosity::Normal && terminal)) {
      host.Ui().SetProgressDisplay([&progress](const std::u16string& text, std::int32_t value, std::int32_t maximum) {
        progress.Show(text, value, maximum);
      });
    }
    // What a person would read on the screen is the run's result: on
    // standard output, unless the journal has it.
    if (args.verbosity != xthost::Verbosity::Quiet && args.journal != "-") {
      // Finish first ends a progress line drawn in place, so the message starts on a line of its
      // own. The display is skipped when the journal on standard output already carries the
      // messages.
      host.Ui().SetMessageDisplay([&progress, &console](const std::string& line) {
        progress.Finish();
        WriteLine(console.Output(), line);
      });
    }
    // If the plug-ins fail to load, the steps are skipped, but shutdown still runs; the load error
    // is reported after the journal is done.
    const bool loaded = host.LoadPlugins();
    std::string stepError;
    if (loaded) {
      xthost::SendMenuAdd(host);
      // The return value goes unused: a non-empty stepError is the failure, and an interrupt
      // returns true with stepError empty.
      RunSteps(host, args.steps, args.batch.has_value(), stepError);
    }
    // The plug-ins shut down and unload before the order's outcome is read and before durno.ini is
    // restored.
    host.Shutdown();
    progress.Finish();
    // What the order did, read before its folder goes.
    std::optional<xthost::BatchOutcome> outcome;
    std::string batchError;
    // A server handles SIGINT and SIGTERM as a halt, so a serving run is not reported as
    // interrupted; its Serve step decides instead.
    const int signal = Serves(args.steps) ? 0 : xtplatform::InterruptRequested();
    if (batchRun) {
      // The order's outcome is taken from the order file and the report log.
      outcome = xthost::ReadBatchOutcome(batchRun->OrderFile(), "DurnoLogfile.txt");
      // After a signal, the order is kept for --batch resume before End tidies up; a failure to
      // keep it becomes batchError.
      if (signal != 0) batchRun->KeepInterrupted(batchError);
      std::string restoreError;
      // A restore error is reported only when keeping the order did not already fail.
      if (!batchRun->End(restoreError) && batchError.empty()) batchError = restoreError;
    }

    // The journal is flushed, then recording stops, so nothing is written after its stream goes
    // away.
    host.GetJournal().Flush();
    host.GetJournal().SetRecording(false);
    bool journalWritten = true;
    if (journalOutput) {
      // The journal counts as written only when both the flush and the close succeed; close
      // returns null on failure.
      journalWritten = static_cast<bool>(journalOutput->flush()) && journalBuffer->close() != nullptr;
      journalOutput.reset();
      journalBuffer.reset();
    }
    // Standard output and error return to the process before the final messages are printed.
    console.Restore();
    if (!journalWritten) {
      std::cerr << "xthost: the journal could not be written to standard output\n";
      return 1;
    }
    // The journal file replaces FILE only now that it is complete; a failed commit exits with 1.
    if (journalFile && !journalFile->Commit()) {
      std::cerr << "xthost: " << journalFile->Error() << '\n';
      return 1;
    }
    // An interrupt outranks a load or step error; ReportInterrupt still prints the step's error.
    if (signal != 0) return ReportInterrupt(args, outcome, batchError, stepError, signal);
    if (!loaded) {
      std::cerr << "xthost: " << host.LastError() << '\n';
      return 1;
    }
    if (!stepError.empty()) {
      std::cerr << "xthost: " << stepError << '\n';
      return 1;
    }
    if (outcome) {
      if (args.verbosity != xthost::Verbosity::Quiet) {
        // Files the order skipped are listed unless --quiet is set.
        for (const std::string& line : outcome->SkippedLines(args.batch->mode)) std::cerr << "xthost: " << line << '\n';
      }
      // With --quiet, the summary still appears when the order did not convert every file.
      if (args.verbosity != xthost::Verbosity::Quiet || !outcome->Succeeded()) {
        std::cerr << "xthost: " << outcome->Summary(args.batch->mode, args.batch->source) << '\n';
      }
      if (!batchError.empty()) {
        std::cerr << "xthost: " << batchError << '\n';
        return 1;
      }
      // A batch run succeeds only when the order converted every file it found.
      return outcome->Succeeded() ? 0 : 1;
    }
    return 0;
  } catch (const std::exception& e) {
    // Any exception, such as standard output refusing the journal, ends with 1 and its text.
    std::cerr << "xthost: " << e.what() << '\n';
    return 1;
  }
}
