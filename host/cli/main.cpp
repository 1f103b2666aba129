// xthost: the host replacement's command line. Loads the plug-ins of an
// application folder, runs idle calls until a plug-in asks to quit or a count
// runs out, shuts down and prints the journal.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/Host.h"
#include "model/HostState.h"
#include "platform/paths.h"
#include "ui/UiRecorder.h"

namespace {

constexpr char kUsage[] =
    "usage: xthost --app DIR [options]\n"
    "\n"
    "Loads every XTensions/*.xnt of the application folder DIR like the host\n"
    "does (activation, callback codes, registration), sends idle calls, shuts\n"
    "the plug-ins down and unloads them.\n"
    "\n"
    "options:\n"
    "  --app DIR         application folder holding XTensions/ (required)\n"
    "  --open FILE       open a project file (.qxp) after loading, before the idle\n"
    "                    calls; repeatable, the last one opened is in front\n"
    "  --idle N          send at most N idle calls (default 3); stops early when\n"
    "                    a plug-in asks the host to quit\n"
    "  --answer NAME     queue an answer for the next question: ok, cancel, yes,\n"
    "                    no, abort, retry, ignore (repeatable; default confirms)\n"
    "  --journal FILE    write the journal to FILE ('-' for standard output,\n"
    "                    the default)\n"
    "  --help            this text\n"
    "\n"
    "Exit status 0 only when every plug-in loaded and registered and every\n"
    "project opened.\n";

struct Arguments {
  std::string app;
  int idle = 3;
  std::vector<int> answers;
  std::vector<std::string> projects;
  std::string journal = "-";
};

bool Parse(int argc, char** argv, Arguments& args, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (option == "--app") {
      const char* v = value();
      if (!v) return error = "--app needs a folder", false;
      args.app = v;
    } else if (option == "--open") {
      const char* v = value();
      if (!v) return error = "--open needs a project file", false;
      args.projects.push_back(v);
    } else if (option == "--idle") {
      const char* v = value();
      char* end = nullptr;
      const long n = v ? std::strtol(v, &end, 10) : -1;
      if (!v || *end || n < 0 || n > 1000000) return error = "--idle needs a count from 0 to 1000000", false;
      args.idle = static_cast<int>(n);
    } else if (option == "--answer") {
      const char* v = value();
      const int answer = v ? xthost::AnswerFromName(v) : -1;
      if (answer < 0) return error = "--answer needs one of ok, cancel, yes, no, abort, retry, ignore", false;
      args.answers.push_back(answer);
    } else if (option == "--journal") {
      const char* v = value();
      if (!v) return error = "--journal needs a file", false;
      args.journal = v;
    } else {
      return error = "unknown option " + option + " (see --help)", false;
    }
  }
  if (args.app.empty()) return error = "--app is required (see --help)", false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  if (!Parse(argc, argv, args, error)) {
    std::cerr << "xthost: " << error << '\n';
    return 2;
  }
  try {
    xthost::Host host({args.app, {}});
    for (const int answer : args.answers) host.Ui().QueueAnswer(answer);
    const bool loaded = host.LoadPlugins();
    std::string openError;
    for (const std::string& project : args.projects) {
      // Paths from the command line are native; the host names files by Windows paths.
      const bool native = !project.empty() && project.front() == '/';
      const std::string path = native ? xtplatform::ToWindowsPath(project) : project;
      const auto opened = host.State().documents.Open(path);
      host.GetJournal().Add("open-project", path + " result=" + std::to_string(opened.status));
      if (opened.status != 0 && openError.empty()) openError = "cannot open " + project + ": " + opened.error;
    }
    if (loaded && openError.empty()) host.RunIdle(args.idle);
    host.Shutdown();

    if (args.journal == "-") {
      host.GetJournal().Write(std::cout);
    } else {
      std::ofstream out(args.journal);
      host.GetJournal().Write(out);
      if (!out) {
        std::cerr << "xthost: cannot write " << args.journal << '\n';
        return 1;
      }
    }
    if (!loaded) {
      std::cerr << "xthost: " << host.LastError() << '\n';
      return 1;
    }
    if (!openError.empty()) {
      std::cerr << "xthost: " << openError << '\n';
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "xthost: " << e.what() << '\n';
    return 1;
  }
}
