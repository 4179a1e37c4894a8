// The commands of ksf, the scene file tool. Each takes the arguments after "ksf" (argv[0] is the
// command's own name) and returns the process exit code: 0 done, 1 failed (a one-line
// "ksf: FILE: what went wrong" on standard error), 2 usage error. A scene file that cannot be read
// ends the program with the run-time error report and exit code 217.
#pragma once

#include <string>
#include <vector>

#include "tools/common/args.h"

const int KSF_EXIT_FAILURE = 1;
const int KSF_EXIT_USAGE = 2;

// The whole tool: argv[1] names the command (or is --help, --version), argv[0] is the program.
// Returns the exit code main returns.
int runKsf(int argc, char** argv);

int runInfo(int argc, char** argv);
int runCamera(int argc, char** argv);
int runRenderCommand(int argc, char** argv);
int runImport(int argc, char** argv);
int runDemoScene(int argc, char** argv);
int runExport(int argc, char** argv);

// The options of the command called name ("info", "import", ...), as its usage lists them: what
// startCommand parses its arguments against. Empty for a name that is no command.
const std::vector<OptionDef>& commandOptions(const std::string& name);

// Writes the usage of every command to stdout (toStdout) or standard error.
void printUsage(bool toStdout);

// Reports a usage error: "ksf: message" and the usage on standard error. Returns KSF_EXIT_USAGE.
int usageError(const std::string& message);

// Reports a failure: "ksf: message" on standard error. Returns KSF_EXIT_FAILURE.
int toolError(const std::string& message);

// The start every command shares: parses argv[1 ..) against options into args, answers --help
// with the usage on stdout, and checks the positional arguments: one for each of the names in
// required ("COMMAND: no NAME given" when one is missing, argv[0] being the command), and no more
// unless moreAllowed ("COMMAND: unexpected argument 'X'"). Returns true when the command goes on;
// otherwise false with the command's exit code in exitCode.
bool startCommand(int argc, char** argv, const std::vector<OptionDef>& options,
                  const std::vector<const char*>& required, bool moreAllowed, ParsedArgs& args,
                  int& exitCode);

// Flushes standard output; a failed write is reported as a failure. Returns 0 or KSF_EXIT_FAILURE.
int finishOutput();
