// The content folder that the programs playing the demo run in: the folder whose scene/, texture/
// and music/ the demo reads, chosen from the command line, the working directory or the content
// installed with the programs. Depends on nothing.
#pragma once

#include <string>

// The running program's own path (from /proc/self/exe); "" when it cannot be read.
std::string runningProgramPath();

// The content installed with the running program: share/kavrios beside its bin/ folder (the
// program's own path from /proc/self/exe, so an installed tree works wherever it lies). Empty
// when the program's path cannot be read.
std::string installedContentFolder();

// Chooses the folder to play: `given` (the --content option; "" when there was none) when it
// holds a scene folder, else, with nothing given, the working directory when it holds one, else
// the installed content. The working directory, however it was named, comes back as ".". Returns false with a
// one-line reason when the given folder has no scene folder, or nothing was given and neither candidate has
// one.
bool chooseContentFolder(const std::string& given, std::string& folder, std::string& error);

// path made absolute against the working directory, so that it keeps naming the same file once
// the program has changed into the content folder. Absolute paths and "" stay as they are.
std::string absoluteFromWorkingDirectory(const std::string& path);
